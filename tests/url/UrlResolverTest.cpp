/*
 * Checks that a TUrlResolver, built once from a parsed base, gives for every link the same href
 * that ParseUrl gives when it parses the link against that base, and fails exactly when the parser
 * fails. Expected and Resolved both map failure to nullopt, so a failure on both sides counts as a
 * match. Each base in Bases is run against a fixed list of awkward links and then against 5000
 * seeded random links.
 */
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
  // The seed text would survive into the result if Resolve reported success without writing href.
  std::string href = "left over";
  if (!AResolver.Resolve(AInput, href)) return std::nullopt;
  return href;
}

// The bases cover credentials, a port, a query and a fragment; a host with no path; a directory; a
// file URL with a drive letter; and a non-special scheme both with a path and opaque.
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
      "",           "a",      "./a",  "../a",     "../../../../a",
      ".",          "..",     "/",    "/a/../b",  "//h2/x",
      "?q=a&b",     "?",      "#",    "#f#g",     "a?b#c",
      "a/%2e%2E/b", "a/.%2e", "%2e",  "x:y",      "a/x:y",
      "http:a",     "\\a",    " a",   "a b",      "a\tb",
      "a'b?c'd",    "a`#b`",  "a{}",  "a|b",      "\xC3\xA9",
      "/\\h/x",     "a/%2e/", "C:/x", "mailto:x", "a#<>",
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
  // The fixed seed makes every run produce the same links, so a failure reproduces. Links are 0 to
  // 11 bytes long and are built from dot segments, percent-encoded dots, delimiters, blanks and a
  // two-byte UTF-8 letter.
  std::mt19937 random(1217);
  for (const char* baseText : Bases) {
    const std::optional<TUrl> base = ParseUrl(baseText);
    ASSERT_TRUE(base);
    TUrlResolver resolver(*base);
    for (int i = 0; i < 5000; ++i) {
      std::string link;
      const size_t length = random() % 12;
      for (size_t j = 0; j < length; ++j)
        link.push_back(alphabet[random() % alphabet.size()]);
      // ASSERT stops at the first mismatch, so one failing base does not flood the output with
      // thousands of reports.
      ASSERT_EQ(Resolved(resolver, link), Expected(link, *base)) << link << " against " << baseText;
    }
  }
}

}  // namespace
