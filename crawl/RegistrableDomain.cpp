// libpsl is loaded once per process; its context is read-only afterwards,
// so lookups from several threads share it.

#include "crawl/RegistrableDomain.h"

#include <libpsl.h>

#include <memory>

namespace {

struct TPslFree {
  void operator()(psl_ctx_t* APsl) const { psl_free(APsl); }
};

const psl_ctx_t* PublicSuffixList() {
  static const std::unique_ptr<psl_ctx_t, TPslFree> list(psl_latest(nullptr));
  // psl_builtin is static data of the library and is never freed.
  return list ? list.get() : psl_builtin();
}

bool IsIpAddress(std::string_view AHost) {
  if (AHost.starts_with('[')) return true;
  // A URL's host that ends in a number is an IPv4 address (the URL parser
  // has turned every such host into dotted decimal).
  size_t lastDot = AHost.rfind('.');
  std::string_view last = lastDot == std::string_view::npos ? AHost : AHost.substr(lastDot + 1);
  return !last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string RegistrableDomain(std::string_view AHost) {
  if (AHost.empty() || IsIpAddress(AHost)) return std::string(AHost);
  const psl_ctx_t* list = PublicSuffixList();
  std::string host(AHost);
  const char* domain = list ? psl_registrable_domain(list, host.c_str()) : nullptr;
  return domain ? std::string(domain) : host;
}
