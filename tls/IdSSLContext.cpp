#include "tls/IdSSLContext.h"

#include "tls/IdSSLCallbacks.h"
#include "tls/IdSSLDefaultRoots.h"
#include "tls/IdSSLErrorQueue.h"
#include "tls/IdSSLExceptions.h"
#include "tls/IdSSLOpenSSLHeaders.h"

namespace {

bool Succeeded(int AResult) {
  return AResult > 0;
}

}  // namespace

// InitTlsLibrary initialises OpenSSL once per process and afterwards only
// answers with the remembered result.
TIdSSLContext::TIdSSLContext() {
  if (!InitTlsLibrary()) throw EIdOSSLCouldNotLoadSSLLibrary();
}

TIdSSLContext::~TIdSSLContext() {
  FreeContextHandle();
}

void TIdSSLContext::CopyOptions(const TIdSSLOptions& AOptions) {
  RootCertFile = AOptions.RootCertFile;
  CertFile = AOptions.CertFile;
  KeyFile = AOptions.KeyFile;
  VerifyDepth = AOptions.VerifyDepth;
  VerifyMode = AOptions.VerifyMode;
  VerifyDirs = AOptions.VerifyDirs;
  CipherList = AOptions.CipherList;
  Method = AOptions.Method;
  Mode = AOptions.Mode;
}

void TIdSSLContext::FreeContextHandle() {
  if (FContextHandle == nullptr) return;
  OpenSSLApi().SSL_CTX_free(FContextHandle);
  FContextHandle = nullptr;
}

const SSL_METHOD* TIdSSLContext::SelectMethod() const {
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  if (Mode == sslmUnassigned) throw EIdOSSLModeNotSet();
  if (Method < sslvSSLv2 || Method > sslvTLSv1) throw EIdOSSLGetMethodError();
  // Every family maps to the version-flexible TLS method: the obsolete
  // SSL 2 and SSL 3 protocols are gone from OpenSSL, and the library's
  // minimum version applies.
  switch (Mode) {
    case sslmClient:
      return api.TLS_client_method();
    case sslmServer:
      return api.TLS_server_method();
    case sslmBoth:
      return api.TLS_method();
    default:
      throw EIdOSSLModeNotSet();
  }
}

void TIdSSLContext::ConfigureContext(TlsRole ARole) {
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  FreeContextHandle();
  FRole = ARole;
  if (Mode == sslmUnassigned) Mode = ARole == roleServer ? sslmServer : sslmClient;
  api.ERR_clear_error();
  FContextHandle = api.SSL_CTX_new(SelectMethod());
  if (FContextHandle == nullptr) RaiseWithErrorQueue<EIdOSSLCreatingContextError>();
  RaiseMinimumVersion();
  // Many servers close without a close_notify. A read then ends like any
  // close, whether or not a readiness check saw the end first; otherwise
  // the check would turn the same end into an error that the read itself
  // does not report. Bodies with a length or chunks still detect an early
  // end, as they do on a plain socket.
  api.SSL_CTX_set_options(FContextHandle, SSL_OP_IGNORE_UNEXPECTED_EOF);
  api.SSL_CTX_set_default_passwd_cb(FContextHandle, PasswordCallback);
  api.SSL_CTX_set_default_passwd_cb_userdata(FContextHandle, this);
  AddDefaultVerifyPaths(FContextHandle);
  LoadCertificates();
  if (StatusInfoOn) api.SSL_CTX_set_info_callback(FContextHandle, StateCallback);
  ApplyCipherList();
  ApplyVerification();
  if (ARole == roleServer) {
    api.SSL_CTX_set_session_id_context(FContextHandle,
                                       reinterpret_cast<const unsigned char*>(&SessionIdContext),
                                       sizeof SessionIdContext);
  }
  if (!RootCertFile.empty()) {
    api.SSL_CTX_set_client_CA_list(FContextHandle,
                                   api.SSL_load_client_CA_file(RootCertFile.c_str()));
  }
  api.ERR_clear_error();
}

// OpenSSL 3 builds have no SSL 3, but a build may still allow it as its
// lowest version; TLS 1.0 is the floor here. A higher minimum set by the
// library or the system's configuration stays.
void TIdSSLContext::RaiseMinimumVersion() {
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  const long minimum = api.SSL_CTX_ctrl(FContextHandle, SSL_CTRL_GET_MIN_PROTO_VERSION, 0, nullptr);
  if (minimum < TLS1_VERSION) {  // 0 means the lowest the build supports
    api.SSL_CTX_ctrl(FContextHandle, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_VERSION, nullptr);
  }
}

void TIdSSLContext::LoadCertificates() {
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  if (!RootCertFile.empty() && !Succeeded(api.SSL_CTX_load_verify_locations(
                                   FContextHandle, RootCertFile.c_str(), nullptr))) {
    RaiseWithErrorQueue<EIdOSSLLoadingRootCertError>();
  }
  if (!CertFile.empty() && !Succeeded(api.SSL_CTX_use_certificate_file(
                               FContextHandle, CertFile.c_str(), SSL_FILETYPE_PEM))) {
    RaiseWithErrorQueue<EIdOSSLLoadingCertError>();
  }
  if (!KeyFile.empty() && (!Succeeded(api.SSL_CTX_use_PrivateKey_file(
                               FContextHandle, KeyFile.c_str(), SSL_FILETYPE_PEM)) ||
                           !Succeeded(api.SSL_CTX_check_private_key(FContextHandle)))) {
    RaiseWithErrorQueue<EIdOSSLLoadingKeyError>();
  }
}

// An empty list does not mean "everything": the default admits no
// anonymous, NULL, export, RC4 or low-strength suites. An explicit list
// goes to OpenSSL as given.
void TIdSSLContext::ApplyCipherList() {
  const std::string list = CipherList.empty() ? std::string(DefaultCipherList) : CipherList;
  if (!Succeeded(OpenSSLApi().SSL_CTX_set_cipher_list(FContextHandle, list.c_str()))) {
    RaiseWithErrorQueue<EIdOSSLSettingCipherError>();
  }
}

void TIdSSLContext::ApplyVerifyMode(TIdSSLVerifyModeSet AMode, bool AWithCallback) {
  if (FContextHandle == nullptr) return;
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  api.SSL_CTX_set_verify(FContextHandle, VerifyFlags(AMode),
                         AWithCallback ? VerifyCallback : nullptr);
  api.SSL_CTX_set_verify_depth(FContextHandle, VerifyDepth);
}

// A client always checks the server's chain against the trusted roots and
// its name against the host (set per connection by TIdSSLSocket), whatever
// the flags say.
int TIdSSLContext::VerifyFlags(TIdSSLVerifyModeSet AMode) const {
  const int flags = VerifyModeFlags(AMode);
  return FRole == roleClient ? flags | SSL_VERIFY_PEER : flags;
}

// Flags of its own bring the callback and the depth limit; a client
// without them still verifies, within OpenSSL's default depth.
void TIdSSLContext::ApplyVerification() {
  if (!VerifyMode.Empty()) {
    ApplyVerifyMode(VerifyMode, VerifyOn);
    return;
  }
  const int flags = VerifyFlags(VerifyMode);
  if (flags != 0) OpenSSLApi().SSL_CTX_set_verify(FContextHandle, flags, nullptr);
}
