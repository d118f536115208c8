#include "util/PublicSuffix.h"

#include <libpsl.h>

#include <memory>
#include <string>

#include "base/CaseText.h"

namespace {

struct TPslFree {
  void operator()(psl_ctx_t* AContext) const { psl_free(AContext); }
};

// The built-in list (static data of the library, never freed) when no file
// can be read.
const psl_ctx_t* PublicSuffixList() {
  static const std::unique_ptr<psl_ctx_t, TPslFree> latest(psl_latest(nullptr));
  return latest ? latest.get() : psl_builtin();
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

bool IsPublicSuffix(std::string_view ADomain) {
  const psl_ctx_t* list = PublicSuffixList();
  if (list == nullptr || ADomain.empty()) return false;
  std::string domain = LowerCase(ADomain);
  return psl_is_public_suffix(list, domain.c_str()) != 0;
}

std::string RegistrableDomain(std::string_view AHost) {
  if (AHost.empty() || IsIpAddress(AHost)) return std::string(AHost);
  const psl_ctx_t* list = PublicSuffixList();
  std::string host(AHost);
  const char* domain = list ? psl_registrable_domain(list, host.c_str()) : nullptr;
  return domain ? std::string(domain) : host;
}
