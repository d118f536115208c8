// The link scan of the dialog: every link in order, each with CR LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ExtractLinks.h"

namespace {

// Body is a std::string, not a C string, so a case can carry a NUL inside it.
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
  // The case name is printed with any failure, so the failing row can be identified.
  for (const TLinkCase& c : cases)
    EXPECT_EQ(ExtractLinks(c.Body), c.Links) << c.Name;
}

// Each item also contains "ttp" without "://". That text must not become a link, and 20000 links
// must come out in order.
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

// Matches of a body written in pieces of the given sizes (the last size
// repeats), searched after every piece.
std::vector<std::string> StreamedMatches(const std::string& pattern, const std::string& body,
                                         const std::vector<size_t>& sizes, size_t* maxHeld) {
  // Each match is stored as its own std::string.
  std::vector<std::string> matches;
  TMatchStream stream(
      pattern, [&](std::string_view m) { matches.emplace_back(m); }, 1);
  size_t at = 0;
  for (size_t i = 0; at < body.size(); ++i) {
    // Piece i has the size sizes[i], or the last size once the list runs out, and is clipped to
    // the bytes left. For example, {5, 1, 13} on 30 bytes gives pieces of 5, 1, 13 and 11.
    const size_t n = std::min(sizes[std::min(i, sizes.size() - 1)], body.size() - at);
    stream.Write(std::string_view(body).substr(at, n));
    at += n;
    // Held is sampled after every Write and keeps a running maximum. A null maxHeld skips the
    // sampling.
    if (maxHeld) *maxHeld = std::max(*maxHeld, stream.Held());
  }
  // Finish reports any match still open at the end of the body.
  stream.Finish();
  return matches;
}

// Streams is the value TMatchStream::Streams() is expected to return for the pattern. The matches
// must agree with the whole-body scan either way.
struct TStreamCase {
  const char* Name;
  std::string Pattern;
  std::string Body;
  bool Streams;
};

// A scan in pieces finds what the scan of the whole body finds, for every
// way to cut the body.
TEST(MatchStreamTest, EverySplitFindsTheWholeBodysMatches) {
  const std::string link(LinkPattern);
  // The link is far longer than every piece size, so its match spans many Writes.
  const std::string longLink = "http://" + std::string(100000, 'a');
  const TStreamCase cases[] = {
      {"links", link, "<a href=\"http://a.example/x\">xttp://b http://c.d/e? https://f ttp:/g",
       true},
      {"link at both ends", link, "http://start.example mid http://end.example", true},
      {"h optional at a cut", link, "hhhttp://a hhttp://b http://", true},
      {"longest link", link, "x " + longLink + " y http://z", true},
      {"NUL ends the body", link, std::string("http://a http://b\0http://c", 27), true},
      {"NUL first", link, std::string("\0http://a", 9), true},
      {"another chain", "h?ttps?://[^\"<> ]+", "<https://a/b> \"http://c\" ttps://d", true},
      {"bounded width", "[0-9]{3}-[0-9]{4}|ab", "555-1234 55-12345 555-98765ab a b", true},
      {"empty matches", "x*", "axxbxc", true},
      {"anchored", "^http://[a-z]+", "http://first http://second", false},
      {"back reference", "(a+)b\\1", "aabaa aaba", false},
      {"word boundary", "\\bhttp://[a-z]+", "xhttp://a http://b", false},
      {"unbounded prefix", "[a-z]+@[a-z]+", "mail bob@example or x@y", false},
  };
  // Six fixed piece sizes, plus one mixed list whose last size, 13, repeats.
  const std::vector<std::vector<size_t>> splits = {{1}, {2}, {3}, {7}, {64}, {4096}, {5, 1, 13}};
  for (const TStreamCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> whole;
    // The scan of the whole body at once is the reference every split is compared with.
    ForEachMatch(c.Body, c.Pattern, [&](std::string_view m) { whole.emplace_back(m); });
    // Only Streams() is asked for here. No bytes are written, so no callback is needed.
    EXPECT_EQ(TMatchStream(c.Pattern, nullptr).Streams(), c.Streams);
    for (const std::vector<size_t>& sizes : splits) {
      SCOPED_TRACE(sizes.front());
      EXPECT_EQ(StreamedMatches(c.Pattern, c.Body, sizes, nullptr), whole);
    }
    // Every piece size, for the short bodies.
    if (c.Body.size() > 200) continue;
    for (size_t cut = 0; cut <= c.Body.size(); ++cut) {
      SCOPED_TRACE(cut);
      // A cut of 0 stands for the whole body in one piece. A size of 0 would never advance the
      // position, so the loop in StreamedMatches would not end.
      EXPECT_EQ(StreamedMatches(c.Pattern, c.Body, {cut == 0 ? c.Body.size() : cut}, nullptr),
                whole);
    }
  }
}

// The link scan keeps the bytes of an unfinished link and little else (an
// open match is searched again once the window has doubled).
TEST(MatchStreamTest, KeepsOnlyWhatAnUnfinishedMatchNeeds) {
  // Over a megabyte of text with no "ttp" in it, so no match is open while this part streams.
  std::string body;
  for (int i = 0; i < 20000; ++i)
    body += "<p>some text without a link, " + std::to_string(i) + "</p>\n";
  const std::string longLink = "http://" + std::string(50000, 'q');
  body += longLink + " end";
  size_t maxHeld = 0;
  const std::vector<std::string> matches =
      StreamedMatches(std::string(LinkPattern), body, {1000}, &maxHeld);
  EXPECT_EQ(matches, std::vector<std::string>{longLink});
  // The bound allows twice the open link plus two pieces of slack. Holding the whole body would
  // exceed it many times over.
  EXPECT_LE(maxHeld, 2 * longLink.size() + 2000);
}

}  // namespace
