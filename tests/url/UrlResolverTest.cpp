#include "url/UrlResolver.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::optional<std::string> Expected(std::string_view AInput, const TUrl& ABase) {
  const std::optional<TUrl> url = ParseUrl(AInput, &ABase);
  if (!url) return std::nullopt;
  return url->Href();
}

std::optional<std::string> Resolved(TUrlResolver& AResolver, std::string_view AInput) {
  std::string href = "left over";
  if (!AResolver.Resolve(AInput, href)) return std::nullopt;
  return href;
}

const char* const Bases[] = {
    "https://u:p@docs.example:8443/library/os/index.html?v=3#top",
    "http://h.example",
    "http://h.example/dir/",
    "file:///C:/a/b",
    "sc://h/a/b",
    "sc:opaque",
};

// The links written directly must be the parser's hrefs, byte for byte.
TEST(UrlResolver, GivesTheParsersHrefForEveryLink) {
  static const char* const links[] = {
      "",
      "a",
      "./a",
      "../a",
      "../../../../a",
      ".",
      "..",
      "/",
      "/a/../b",
      "?q=a&b",
      "?",
      "#",
      "#f#g",
      "a?b#c",
      "a/%2e%2E/b",
      "a/.%2e",
      "%2e",
      "x:y",
      "a/x:y",
      "http:a",
      "\\a",
      " a",
      "a b",
      "a\tb",
      "a'b?c'd",
      "a`#b`",
      "a{}",
      "a|b",
      "\xC3\xA9",
      "/\\h/x",
      "a/%2e/",
      "C:/x",
      "mailto:x",
      "a#<>",
      // Authorities.
      "//h2/x",
      "//H2.Example",
      "//h2:8080/a/../b?c#d",
      "//h2:443",
      "//h2:80/",
      "//h2:/x",
      "//h2:0x/",
      "//h2:65536/",
      "//h2:0000443/",
      "HTTP://H/x",
      "hTtPs://h",
      "http://h:80",
      "https://h:80",
      "http:h",
      "http:/h",
      "http:\\\\h",
      "http:///h",
      "http://u@h/",
      "http://h\\x",
      "http://h.1/",
      "http://1.2.3.4/",
      "http://h.0x1/",
      "http://h.1a/",
      "http://h./",
      "http://./",
      "http://../",
      "http://a..b/",
      "http://h_~-/",
      "http://[::1]/",
      "http://h%41/",
      "http://h?q",
      "http://h#f",
      "http://h:/",
      "http://h:8080x/",
      "ws://h/",
      "https://h/\xC3\xA9",
      "https://xn--bcher-kva.example/",
      "https://B\xC3\xBC"
      "cher.example/",
  };
  for (const char* baseText : Bases) {
    const std::optional<TUrl> base = ParseUrl(baseText);
    ASSERT_TRUE(base) << baseText;
    TUrlResolver resolver(*base);
    for (const char* link : links) {
      SCOPED_TRACE(std::string(link) + " against " + baseText);
      EXPECT_EQ(Resolved(resolver, link), Expected(link, *base));
    }
  }
}

TEST(UrlResolver, AgreesWithTheParserOnRandomLinks) {
  static const std::string alphabet = "/./..?#%2eEa:b\\ '`|~\xC3\xA9";
  static const char* const prefixes[] = {"", "//", "http://", "https:", "HTTP://h"};
  std::mt19937 random(1217);
  for (const char* baseText : Bases) {
    const std::optional<TUrl> base = ParseUrl(baseText);
    ASSERT_TRUE(base);
    TUrlResolver resolver(*base);
    for (int i = 0; i < 5000; ++i) {
      std::string link = prefixes[random() % std::size(prefixes)];
      const size_t length = random() % 12;
      for (size_t j = 0; j < length; ++j)
        link.push_back(alphabet[random() % alphabet.size()]);
      ASSERT_EQ(Resolved(resolver, link), Expected(link, *base)) << link << " against " << baseText;
    }
  }
}

}  // namespace
