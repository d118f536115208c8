#include "tls/IdSSLOpenSSLHeaders.h"

#include <dlfcn.h>

#include <mutex>

#include "tls/IdSSLDefaultRoots.h"

namespace {

// The load state of the process. GFunctions is written only under GLoadLock
// while nothing uses it (before the first context exists, or after the last
// one is gone), and only read afterwards.
std::mutex GLoadLock;
TIdOpenSSLFunctions GFunctions;
std::string GSSLName = DefaultSSLLibraryName;
std::string GCryptoName = DefaultCryptoLibraryName;
void* GSSLHandle = nullptr;
void* GCryptoHandle = nullptr;
bool GLoaded = false;
bool GLoadFailed = false;
bool GInitialised = false;

// Exports that the TLS layer does not call itself but that belong to the
// interface it was written against (session, peer certificate and name
// access). They are required so that an old or trimmed library that lacks
// part of that interface is refused as a whole.
constexpr const char* RequiredSSLExports[] = {
    "SSL_CTX_set_default_verify_paths",
    "SSL_set_connect_state",
    "SSL_set_accept_state",
    "SSL_set_shutdown",
    "SSL_get_session",
    "SSL_get1_peer_certificate",
    "SSL_CTX_get_verify_depth",
    "SSL_SESSION_get_id",
    "SSL_SESSION_get0_id_context",
    "SSL_CTX_get_ssl_method",
};
constexpr const char* RequiredCryptoExports[] = {
    "X509_get0_notBefore",   "X509_get0_notAfter",       "X509_NAME_oneline",
    "X509_set_issuer_name",  "X509_get_issuer_name",     "X509_set_subject_name",
    "X509_get_subject_name", "X509_STORE_CTX_get_error", "X509_STORE_CTX_set_error",
};

// Looks names up in one library and remembers whether any was missing.
class TBinder {
 public:
  explicit TBinder(void* AHandle) : FHandle(AHandle) {}

  template <class F>
  void Bind(F& ASlot, const char* AName) {
    ASlot = reinterpret_cast<F>(Find(AName));
  }
  void Require(const char* AName) { Find(AName); }
  bool Complete() const { return FComplete; }

 private:
  void* Find(const char* AName) {
    void* symbol = dlsym(FHandle, AName);
    if (symbol == nullptr) FComplete = false;
    return symbol;
  }
  void* FHandle;
  bool FComplete = true;
};

#define BIND(binder, name) binder.Bind(F.name, #name)

bool BindSSL(void* AHandle, TIdOpenSSLFunctions& F) {
  TBinder b(AHandle);
  BIND(b, OPENSSL_init_ssl);
  BIND(b, TLS_method);
  BIND(b, TLS_client_method);
  BIND(b, TLS_server_method);
  BIND(b, SSL_CTX_new);
  BIND(b, SSL_CTX_free);
  BIND(b, SSL_CTX_ctrl);
  BIND(b, SSL_CTX_set_options);
  BIND(b, SSL_CTX_set_cipher_list);
  BIND(b, SSL_CTX_set_default_passwd_cb);
  BIND(b, SSL_CTX_set_default_passwd_cb_userdata);
  BIND(b, SSL_CTX_set_default_verify_dir);
  BIND(b, SSL_CTX_get_cert_store);
  BIND(b, SSL_CTX_load_verify_locations);
  BIND(b, SSL_CTX_use_certificate_file);
  BIND(b, SSL_CTX_use_PrivateKey_file);
  BIND(b, SSL_CTX_check_private_key);
  BIND(b, SSL_CTX_set_verify);
  BIND(b, SSL_CTX_set_verify_depth);
  BIND(b, SSL_CTX_set_session_id_context);
  BIND(b, SSL_load_client_CA_file);
  BIND(b, SSL_CTX_set_client_CA_list);
  BIND(b, SSL_CTX_set_info_callback);
  BIND(b, SSL_new);
  BIND(b, SSL_free);
  BIND(b, SSL_set_fd);
  BIND(b, SSL_set_ex_data);
  BIND(b, SSL_get_ex_data);
  BIND(b, SSL_ctrl);
  BIND(b, SSL_set1_host);
  BIND(b, SSL_get0_param);
  BIND(b, SSL_connect);
  BIND(b, SSL_accept);
  BIND(b, SSL_read);
  BIND(b, SSL_peek);
  BIND(b, SSL_pending);
  BIND(b, SSL_write);
  BIND(b, SSL_get_error);
  BIND(b, SSL_get_verify_result);
  BIND(b, SSL_shutdown);
  BIND(b, SSL_state_string_long);
  BIND(b, SSL_get_current_cipher);
  BIND(b, SSL_CIPHER_get_name);
  BIND(b, SSL_CIPHER_description);
  BIND(b, SSL_CIPHER_get_bits);
  BIND(b, SSL_CIPHER_get_version);
  BIND(b, SSL_get_ex_data_X509_STORE_CTX_idx);
  for (const char* name : RequiredSSLExports)
    b.Require(name);
  return b.Complete();
}

bool BindCrypto(void* AHandle, TIdOpenSSLFunctions& F) {
  TBinder b(AHandle);
  BIND(b, ERR_clear_error);
  BIND(b, ERR_get_error);
  BIND(b, ERR_error_string_n);
  BIND(b, X509_verify_cert_error_string);
  BIND(b, X509_STORE_CTX_get_current_cert);
  BIND(b, X509_STORE_CTX_get_error_depth);
  BIND(b, X509_STORE_CTX_get_ex_data);
  BIND(b, X509_VERIFY_PARAM_set1_ip_asc);
  BIND(b, X509_STORE_new);
  BIND(b, X509_STORE_free);
  BIND(b, X509_STORE_set_default_paths);
  BIND(b, X509_STORE_get0_objects);
  BIND(b, X509_STORE_add_cert);
  BIND(b, X509_OBJECT_get0_X509);
  BIND(b, OPENSSL_sk_num);
  BIND(b, OPENSSL_sk_value);
  for (const char* name : RequiredCryptoExports)
    b.Require(name);
  return b.Complete();
}

#undef BIND

void CloseLibraries() {
  // libssl goes first: it depends on libcrypto.
  if (GSSLHandle != nullptr) dlclose(GSSLHandle);
  if (GCryptoHandle != nullptr) dlclose(GCryptoHandle);
  GSSLHandle = nullptr;
  GCryptoHandle = nullptr;
}

// libcrypto first, so that libssl finds its dependency already loaded.
bool OpenAndBind() {
  GCryptoHandle = dlopen(GCryptoName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (GCryptoHandle == nullptr) return false;
  GSSLHandle = dlopen(GSSLName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (GSSLHandle == nullptr) return false;
  TIdOpenSSLFunctions bound;
  const bool sslComplete = BindSSL(GSSLHandle, bound);
  const bool cryptoComplete = BindCrypto(GCryptoHandle, bound);
  if (!sslComplete || !cryptoComplete) return false;
  GFunctions = bound;
  return true;
}

bool LoadLocked() {
  if (GLoaded) return true;
  if (GLoadFailed) return false;
  if (OpenAndBind()) {
    GLoaded = true;
    return true;
  }
  CloseLibraries();
  GLoadFailed = true;
  return false;
}

}  // namespace

const TIdOpenSSLFunctions& OpenSSLApi() {
  return GFunctions;
}

void SetOpenSSLLibraryNames(const std::string& ASSLName, const std::string& ACryptoName) {
  std::lock_guard<std::mutex> guard(GLoadLock);
  GSSLName = ASSLName;
  GCryptoName = ACryptoName;
}

std::string SSLLibraryName() {
  std::lock_guard<std::mutex> guard(GLoadLock);
  return GSSLName;
}

std::string CryptoLibraryName() {
  std::lock_guard<std::mutex> guard(GLoadLock);
  return GCryptoName;
}

bool LoadTlsLibrary() {
  std::lock_guard<std::mutex> guard(GLoadLock);
  return LoadLocked();
}

bool InitTlsLibrary() {
  std::lock_guard<std::mutex> guard(GLoadLock);
  if (!LoadLocked()) return false;
  if (!GInitialised) {
    // OpenSSL 3 seeds its random generator and needs no lock callbacks;
    // loading the error strings is what is left of the old start-up.
    const uint64_t options = OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS;
    GInitialised = GFunctions.OPENSSL_init_ssl(options, nullptr) > 0;
  }
  return GInitialised;
}

void UnloadTlsLibrary() {
  std::lock_guard<std::mutex> guard(GLoadLock);
  if (GLoaded) ReleaseDefaultRoots();
  CloseLibraries();
  GFunctions = TIdOpenSSLFunctions();
  GLoaded = false;
  GLoadFailed = false;
  GInitialised = false;
}
