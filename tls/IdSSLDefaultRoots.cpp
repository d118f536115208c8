#include "tls/IdSSLDefaultRoots.h"

#include <mutex>

#include "tls/IdSSLOpenSSLHeaders.h"

namespace {

// Written once under GRootsLock and never changed while contexts use it:
// the store is not used for verification, so OpenSSL does not add to it.
std::mutex GRootsLock;
X509_STORE* GDefaultRoots = nullptr;

X509_STORE* DefaultRoots() {
  std::lock_guard<std::mutex> guard(GRootsLock);
  if (GDefaultRoots == nullptr) {
    const TIdOpenSSLFunctions& api = OpenSSLApi();
    GDefaultRoots = api.X509_STORE_new();
    // A system without a bundle simply has no default roots.
    if (GDefaultRoots != nullptr) api.X509_STORE_set_default_paths(GDefaultRoots);
    api.ERR_clear_error();
  }
  return GDefaultRoots;
}

}  // namespace

void AddDefaultVerifyPaths(SSL_CTX* AContext) {
  const TIdOpenSSLFunctions& api = OpenSSLApi();
  api.SSL_CTX_set_default_verify_dir(AContext);
  X509_STORE* roots = DefaultRoots();
  if (roots == nullptr) return;
  X509_STORE* store = api.SSL_CTX_get_cert_store(AContext);
  const auto* objects = reinterpret_cast<const OPENSSL_STACK*>(api.X509_STORE_get0_objects(roots));
  const int count = api.OPENSSL_sk_num(objects);
  for (int i = 0; i < count; ++i) {
    const auto* object = static_cast<const X509_OBJECT*>(api.OPENSSL_sk_value(objects, i));
    X509* certificate = api.X509_OBJECT_get0_X509(object);
    if (certificate != nullptr) api.X509_STORE_add_cert(store, certificate);
  }
  api.ERR_clear_error();
}

void ReleaseDefaultRoots() {
  std::lock_guard<std::mutex> guard(GRootsLock);
  if (GDefaultRoots != nullptr) OpenSSLApi().X509_STORE_free(GDefaultRoots);
  GDefaultRoots = nullptr;
}
