#include "util/PublicSuffix.h"

#include <libpsl.h>

#include <memory>
#include <optional>
#include <string>

#include "base/CaseText.h"
#include "base/LateLibrary.h"
#include "util/IdException.h"

namespace {

// libpsl (and libidn2 and libunistring under it) is opened at the first
// question: loading them at every start costs a short run more than its
// fetch, and a run without cookies or a crawl never asks.
struct TPsl {
  decltype(&psl_latest) Latest = nullptr;
  decltype(&psl_builtin) Builtin = nullptr;
  decltype(&psl_free) Free = nullptr;
  decltype(&psl_is_public_suffix) IsPublicSuffix = nullptr;
  decltype(&psl_registrable_domain) RegistrableDomain = nullptr;
};

constexpr const char* PslLibrary = "libpsl.so.5";

bool BindPsl(const TLateLibrary& ALibrary, TPsl& APsl) {
  return ALibrary.Bind("psl_latest", APsl.Latest) && ALibrary.Bind("psl_builtin", APsl.Builtin) &&
         ALibrary.Bind("psl_free", APsl.Free) &&
         ALibrary.Bind("psl_is_public_suffix", APsl.IsPublicSuffix) &&
         ALibrary.Bind("psl_registrable_domain", APsl.RegistrableDomain);
}

// Raises when the library cannot be loaded: without the list, a cookie for
// a public suffix could not be told from any other.
const TPsl& Psl() {
  const TPsl* psl = LateFunctions<TPsl>(PslLibrary, BindPsl);
  if (psl == nullptr) {
    throw EIdException(std::string("The public suffix list is not available: ") + PslLibrary +
                       " cannot be loaded.");
  }
  return *psl;
}

struct TPslFree {
  void operator()(psl_ctx_t* AContext) const { Psl().Free(AContext); }
};

// The built-in list (static data of the library, never freed) when no file
// can be read.
const psl_ctx_t* PublicSuffixList() {
  static const std::unique_ptr<psl_ctx_t, TPslFree> latest(Psl().Latest(nullptr));
  return latest ? latest.get() : Psl().Builtin();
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
  return Psl().IsPublicSuffix(list, domain.c_str()) != 0;
}

std::string RegistrableDomain(std::string_view AHost) {
  if (AHost.empty() || IsIpAddress(AHost)) return std::string(AHost);
  const psl_ctx_t* list = PublicSuffixList();
  std::string host(AHost);
  const char* domain = list ? Psl().RegistrableDomain(list, host.c_str()) : nullptr;
  return domain ? std::string(domain) : host;
}
