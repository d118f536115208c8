// Parses arbitrary bytes as a URL, alone and against a base. A URL read
// back from its href must be the same URL, and the resolver's href must be
// the parser's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/Url.h"
#include "url/UrlResolver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TUrl base = *ParseUrl("https://u@h.example:8080/a/b/c?q#f");
  static TUrlResolver resolver(base);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const TUrl* against : {static_cast<const TUrl*>(nullptr), &base}) {
    const std::optional<TUrl> url = ParseUrl(text, against);
    if (!url) continue;
    const std::string href = url->Href();
    const std::optional<TUrl> again = ParseUrl(href);
    if (!again || again->Href() != href) std::abort();
  }
  std::string resolved;
  const bool ok = resolver.Resolve(text, resolved);
  const std::optional<TUrl> expected = ParseUrl(text, &base);
  if (ok != expected.has_value() || (ok && resolved != expected->Href())) std::abort();
  return 0;
}
