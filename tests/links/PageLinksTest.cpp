// Resolution of a page's links against its base: the first <base href>
// (also for the links before it), else the page's URL; only http and https
// results.
#include <gtest/gtest.h>

#include "links/PageLinks.h"
#include "tests/support/ExpectError.h"

namespace {

std::string Links(std::string_view APageUrl, std::string_view ABody,
                  TPageLinksLimits ALimits = {}) {
  std::string lines;
  TPageLinks links(
      APageUrl,
      [&lines](const TPageLink& ALink) {
        lines += std::string(ALink.Url) + " " + std::string(ALink.Element) + " " +
                 std::string(ALink.Attribute) + "\n";
      },
      ALimits);
  links.Feed(ABody);
  links.Finish();
  return lines;
}

TEST(PageLinks, ResolvedAgainstTheBase) {
  struct {
    const char* PageUrl;
    const char* Body;
    const char* Lines;
  } cases[] = {
      {"http://example.com/docs/3/index.html",
       "<a href='../library/os.html'><a href='?q=1&amp;p=2'><a href='#top'><a "
       "href='//cdn.example/x.js'>"
       "<a href='\\img\\a.png'><a href='HTTPS://Ex%41mple.COM:443/a/./b/../c'><a href='mailto:a@b'>"
       "<a href='javascript:void(0)'><a href='data:,x'><a href='http://[::1'><a href='ftp://h/'>",
       "http://example.com/docs/library/os.html a href\n"
       "http://example.com/docs/3/index.html?q=1&p=2 a href\n"
       "http://example.com/docs/3/index.html#top a href\n"
       "http://cdn.example/x.js a href\n"
       "http://example.com/img/a.png a href\n"
       "https://example.com/a/c a href\n"},
      // The base applies to the links before it; only the first one counts.
      {"http://example.com/a/b.html",
       "<img srcset='x.png 1x, y.png 2x'><base href='../c/'><a href=d><base href='http://other/'>",
       "http://example.com/c/x.png img srcset\nhttp://example.com/c/y.png img srcset\n"
       "http://example.com/c/d a href\n"},
      // A base that does not parse leaves the page's URL as the base.
      {"https://example.com/p/q", "<base href='http://[x'><a href=r>",
       "https://example.com/p/r a href\n"},
      {"https://example.com/p/q", "<base href=''><a href=r>", "https://example.com/p/r a href\n"},
      {"http://example.com/", "<meta http-equiv=refresh content='0; url=/next'>",
       "http://example.com/next meta content\n"},
      {"http://example.com/", "<a href='http://bücher.example/ä?ö#ü'>",
       "http://xn--bcher-kva.example/%C3%A4?%C3%B6#%C3%BC a href\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Body);
    EXPECT_EQ(test.Lines, Links(test.PageUrl, test.Body));
  }
}

TEST(PageLinks, HeldLinksAreBounded) {
  EXPECT_EQ("http://h/abc a href\n", Links("http://h/", "<a href=abc>", {3}));
  ExpectError<ELinksError>([] { Links("http://h/", "<a href=abc><a href=d>", {3}); },
                           "The page holds more than 3 bytes of links before its base URL.");
}

}  // namespace
