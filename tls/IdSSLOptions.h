// TIdSSLOptions: the TLS settings a handler hands to each context it makes,
// and the enumerations they use.
#pragma once

#include <cstdint>
#include <string>

#include "base/EnumSet.h"
#include "base/Persistent.h"

// Protocol family asked for. Every value runs the version-flexible TLS
// method with the library's minimum version: SSL 2 and SSL 3 are never
// spoken, whatever is chosen here. The fixed underlying type keeps a value
// outside the list well-defined, so that it can be refused.
enum TIdSSLVersion : int { sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1 };
// Role of the context; sslmUnassigned lets the handler's role decide.
enum TIdSSLMode : int { sslmUnassigned, sslmClient, sslmServer, sslmBoth };
// Bits 0..2 are OpenSSL's SSL_VERIFY_PEER, SSL_VERIFY_FAIL_IF_NO_PEER_CERT
// and SSL_VERIFY_CLIENT_ONCE (1, 2, 4).
enum TIdSSLVerifyMode { sslvrfPeer, sslvrfFailIfNoPeerCert, sslvrfClientOnce };
using TIdSSLVerifyModeSet = TSet<TIdSSLVerifyMode>;
enum TlsRole { roleClient, roleServer };

// OpenSSL's verification flags for a set.
int VerifyModeFlags(TIdSSLVerifyModeSet AMode);

class TIdSSLOptions : public TPersistent {
 public:
  std::string RootCertFile;  // trusted roots (PEM), also the acceptable client CAs
  std::string CertFile;      // own certificate (PEM)
  std::string KeyFile;       // own private key (PEM)
  TIdSSLVersion Method = sslvSSLv2;
  TIdSSLMode Mode = sslmUnassigned;
  TIdSSLVerifyModeSet VerifyMode;
  int32_t VerifyDepth = 0;
  std::string VerifyDirs;  // carried into the context, not used for verification
  std::string CipherList;  // empty: the library's secure default list

  // Copies all nine settings from another options record.
  void Assign(const TPersistent* ASource) override;
};
