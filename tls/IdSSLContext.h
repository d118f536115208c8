// TIdSSLContext: one OpenSSL context (SSL_CTX) configured from a copy of a
// handler's options: protocol, trusted roots, own certificate and key,
// cipher list, verification and the callbacks that report back to the
// handler.
#pragma once

#include <cstdint>
#include <string>

#include "base/Persistent.h"
#include "tls/IdSSLOptions.h"

struct ssl_ctx_st;
struct ssl_method_st;

class TIdSSLContext : public TObject {
 public:
  // Loads and initialises OpenSSL the first time a context is made in the
  // process; raises EIdOSSLCouldNotLoadSSLLibrary when that fails.
  TIdSSLContext();
  ~TIdSSLContext() override;
  TIdSSLContext(const TIdSSLContext&) = delete;
  TIdSSLContext& operator=(const TIdSSLContext&) = delete;

  // Copies the nine settings of AOptions into the fields below.
  void CopyOptions(const TIdSSLOptions& AOptions);

  // Makes a fresh OpenSSL context for ARole from the fields below.
  void ConfigureContext(TlsRole ARole);
  // The method object for Method and Mode.
  const ssl_method_st* SelectMethod() const;
  // Installs the verification flags (and VerifyCallback when AWithCallback)
  // and VerifyDepth on the OpenSSL context.
  void ApplyVerifyMode(TIdSSLVerifyModeSet AMode, bool AWithCallback);

  ssl_ctx_st* ContextHandle() const { return FContextHandle; }

  TIdSSLVersion Method = sslvSSLv2;
  TIdSSLMode Mode = sslmUnassigned;
  std::string RootCertFile;
  std::string CertFile;
  std::string KeyFile;
  int32_t VerifyDepth = 0;
  TIdSSLVerifyModeSet VerifyMode;
  std::string VerifyDirs;
  std::string CipherList;
  bool StatusInfoOn = false;
  bool VerifyOn = false;
  uint32_t SessionIdContext = 1;
  // The handler that made this context (not owned); the callbacks report to
  // it when it is a TIdSSLIOHandlerSocket.
  TObject* OwnerHandler = nullptr;

 private:
  void FreeContextHandle();
  void RaiseMinimumVersion();
  void LoadCertificates();
  void ApplyCipherList();
  int VerifyFlags(TIdSSLVerifyModeSet AMode) const;
  void ApplyVerification();

  ssl_ctx_st* FContextHandle = nullptr;
  TlsRole FRole = roleClient;
};

// The cipher list used when CipherList is empty: OpenSSL's default list
// without anonymous, NULL, export, RC4 or low-strength suites.
inline constexpr const char* DefaultCipherList = "DEFAULT:!aNULL:!eNULL:!EXP:!RC4:!LOW";
