#include "http/IdPublicSuffix.h"

#include <libpsl.h>

#include <memory>
#include <string>

#include "base/CaseText.h"

namespace {

struct PslFree {
  void operator()(psl_ctx_t* AContext) const { psl_free(AContext); }
};

// The list, loaded at the first question; the built-in one when no file
// can be read. Both are immutable, so threads may share them.
const psl_ctx_t* PublicSuffixList() {
  static const std::unique_ptr<psl_ctx_t, PslFree> latest(psl_latest(nullptr));
  return latest ? latest.get() : psl_builtin();
}

}  // namespace

bool IsPublicSuffix(std::string_view ADomain) {
  const psl_ctx_t* list = PublicSuffixList();
  if (list == nullptr || ADomain.empty()) return false;
  std::string domain = LowerCase(ADomain);
  return psl_is_public_suffix(list, domain.c_str()) != 0;
}
