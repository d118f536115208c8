/*
 * Turns the verify-mode set into OpenSSL's flag bits and copies one options record into another.
 */
#include "tls/IdSSLOptions.h"

#include "tls/IdSSLOpenSSLHeaders.h"

// Each member of the set adds its own bit, so an empty set gives 0, which is SSL_VERIFY_NONE.
int VerifyModeFlags(TIdSSLVerifyModeSet AMode) {
  int flags = 0;
  if (AMode.Contains(sslvrfPeer)) flags |= SSL_VERIFY_PEER;
  if (AMode.Contains(sslvrfFailIfNoPeerCert)) flags |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
  if (AMode.Contains(sslvrfClientOnce)) flags |= SSL_VERIFY_CLIENT_ONCE;
  return flags;
}

void TIdSSLOptions::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TIdSSLOptions*>(ASource);
  // A source of any other type goes to TPersistent's Assign instead.
  if (source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  RootCertFile = source->RootCertFile;
  CertFile = source->CertFile;
  KeyFile = source->KeyFile;
  Method = source->Method;
  Mode = source->Mode;
  VerifyMode = source->VerifyMode;
  VerifyDepth = source->VerifyDepth;
  VerifyDirs = source->VerifyDirs;
  CipherList = source->CipherList;
}
