// The link scan of the dialog: every link in order, each with CR LF.
#include <gtest/gtest.h>

#include <string>

#include "app/ExtractLinks.h"

namespace {

struct TLinkCase {
  const char* Name;
  std::string Body;
  std::string Links;
};

TEST(ExtractLinksTest, Table) {
  const TLinkCase cases[] = {
      {"empty body", "", ""},
      {"no link", "<html><body>nothing here</body></html>", ""},
      {"link at start and end", "http://a.example/x", "http://a.example/x\r\n"},
      {"ends before #", "<a href=\"http://h.example/p?q=1#frag\">", "http://h.example/p?q=1\r\n"},
      {"ends before space", "see http://h.example/a b", "http://h.example/a\r\n"},
      {"ends before quote", "\"http://h.example/a\"", "http://h.example/a\r\n"},
      {"ends before <", "http://h.example/a<br>", "http://h.example/a\r\n"},
      {"final dot stays", "Go to http://h.example.", "http://h.example.\r\n"},
      {"https not found", "https://secure.example/", ""},
      {"capitals not found", "HTTP://H.EXAMPLE/", ""},
      {"ttp without h", "xttp://a", "ttp://a\r\n"},
      {"nothing after scheme", "http:// http://", ""},
      {"scheme at end", "go http://", ""},
      {"two links", "http://a http://b", "http://a\r\nhttp://b\r\n"},
      {"same link twice", "http://a http://a", "http://a\r\nhttp://a\r\n"},
      {"byte before h not part", "xhttp://a", "http://a\r\n"},
      {"high bytes end a link", "http://a\xC3\xA9z", "http://a\r\n"},
      {"all set bytes", "http://azAZ09+.;/$?%!*:,~-_&@=()", "http://azAZ09+.;/$?%!*:,~-_&@=\r\n"},
      {"after NUL not found", std::string("http://a\0http://b", 17), "http://a\r\n"},
      {"adjacent without separator", "http://a,http://b", "http://a,http://b\r\n"},
  };
  for (const TLinkCase& c : cases)
    EXPECT_EQ(ExtractLinks(c.Body), c.Links) << c.Name;
}

TEST(ExtractLinksTest, ManyLinksInALargeBody) {
  std::string body;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::string link = "http://host" + std::to_string(i) + ".example/path?i=" + std::to_string(i);
    body += "<li><a href=\"" + link + "\">item ttp</a> text</li>\n";
    expected += link + "\r\n";
  }
  EXPECT_EQ(ExtractLinks(body), expected);
}

}  // namespace
