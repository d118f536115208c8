// robots.txt: which paths a body lets us fetch, for RFC 9309's examples
// and the reader's edge cases; the rules for a robots.txt that could not
// be had; Crawl-delay; the size and line bounds.

#include <gtest/gtest.h>

#include <string>

#include "crawl/CrawlLimits.h"
#include "crawl/RobotsParser.h"
#include "crawl/RobotsRules.h"

namespace {

// RFC 9309, 5.1.
constexpr const char* SimpleExample =
    "User-Agent: *\n"
    "Disallow: *.gif$\n"
    "Disallow: /example/\n"
    "Allow: /publications/\n"
    "\n"
    "User-Agent: foobot\n"
    "Disallow:/\n"
    "Allow:/example/page.html\n"
    "Allow:/example/allowed.gif\n"
    "\n"
    "User-Agent: barbot\n"
    "User-Agent: bazbot\n"
    "Disallow: /example/page.html\n"
    "\n"
    "User-Agent: quxbot\n"
    "\n"
    "EOF\n";

// RFC 9309, 5.2.
constexpr const char* LongestMatchExample =
    "User-Agent: foobot\n"
    "Allow: /example/page/\n"
    "Disallow: /example/page/disallowed.gif\n";

// RFC 9309, 2.2.1: two groups for one crawler are one.
constexpr const char* MergedGroups =
    "user-agent: ExampleBot\n"
    "disallow: /foo\n"
    "disallow: /bar\n"
    "\n"
    "user-agent: ExampleBot\n"
    "disallow: /baz\n";

// Each row gives a body, a crawler name, a path and the expected verdict. The name picks a group
// case-insensitively (FooBot, examplebot), and unnamed crawlers such as otherbot fall back to the
// "*" group. quxbot's empty group allows everything. /robots.txt stays allowed even under foobot's
// "Disallow:/". Within a group the longest matching rule wins, and Allow wins a tie.
TEST(RobotsTest, WhichPathsABodyAllows) {
  struct Case {
    const char* Body;
    const char* Agent;
    const char* Path;
    bool Allowed;
  } cases[] = {
      {SimpleExample, "foobot", "/example/page.html", true},
      {SimpleExample, "foobot", "/example/allowed.gif", true},
      {SimpleExample, "foobot", "/example/other.html", false},
      {SimpleExample, "foobot", "/", false},
      {SimpleExample, "foobot", "/robots.txt", true},
      {SimpleExample, "FooBot", "/example/other.html", false},
      {SimpleExample, "barbot", "/example/page.html", false},
      {SimpleExample, "barbot", "/example/other.html", true},
      {SimpleExample, "bazbot", "/example/page.html", false},
      {SimpleExample, "bazbot", "/image.gif", true},
      {SimpleExample, "quxbot", "/example/page.html", true},
      {SimpleExample, "quxbot", "/image.gif", true},
      {SimpleExample, "otherbot", "/example/page.html", false},
      {SimpleExample, "otherbot", "/image.gif", false},
      {SimpleExample, "otherbot", "/image.gif.html", true},
      {SimpleExample, "otherbot", "/publications/image.gif", true},
      {SimpleExample, "otherbot", "/index.html", true},
      {LongestMatchExample, "foobot", "/example/page/", true},
      {LongestMatchExample, "foobot", "/example/page/disallowed.gif", false},
      {LongestMatchExample, "otherbot", "/example/page/disallowed.gif", true},
      {MergedGroups, "examplebot", "/foo", false},
      {MergedGroups, "examplebot", "/baz/x", false},
      {MergedGroups, "examplebot", "/qux", true},
      // Allow wins a tie, in either order.
      {"User-agent: *\nDisallow: /same\nAllow: /same\n", "x", "/same", true},
      {"User-agent: *\nAllow: /same\nDisallow: /same\n", "x", "/same", true},
      {"User-agent: *\nDisallow: /\nAllow: /$\n", "x", "/", true},
      {"User-agent: *\nDisallow: /\nAllow: /$\n", "x", "/a", false},
      // `*` in the middle, `$` only at the end, matching case-sensitively.
      {"User-agent: *\nDisallow: /*.php$\n", "x", "/a/b.php", false},
      {"User-agent: *\nDisallow: /*.php$\n", "x", "/a/b.php?x=1", true},
      {"User-agent: *\nDisallow: /a*b*c\n", "x", "/axxbyyc/z", false},
      {"User-agent: *\nDisallow: /a*b*c\n", "x", "/axxcyyb", true},
      {"User-agent: *\nDisallow: /a$b\n", "x", "/a$b", false},
      {"User-agent: *\nDisallow: /Private\n", "x", "/private", true},
      // The query belongs to what is matched.
      {"User-agent: *\nDisallow: /foo/bar?baz=quz\n", "x", "/foo/bar?baz=quz", false},
      {"User-agent: *\nDisallow: /*?sort=\n", "x", "/list?sort=up", false},
      // Percent-encoding (RFC 9309, 2.2.2 and 2.2.3).
      {"User-agent: *\nDisallow: /foo/bar/\xE3\x83\x84\n", "x", "/foo/bar/%E3%83%84", false},
      {"User-agent: *\nDisallow: /foo/bar/%e3%83%84\n", "x", "/foo/bar/%E3%83%84", false},
      {"User-agent: *\nDisallow: /foo/bar/baz\n", "x", "/foo/bar/%62%61%7A", false},
      {"User-agent: *\nDisallow: /foo/bar/%62%61%7A\n", "x", "/foo/bar/baz", false},
      {"User-agent: *\nDisallow: /a%2Fb\n", "x", "/a/b", true},
      {"User-agent: *\nDisallow: /path/file-with-a-%2A.html\n", "x", "/path/file-with-a-*.html",
       false},
      {"User-agent: *\nDisallow: /path/file-with-a-%2A.html\n", "x", "/path/file-with-a-b.html",
       true},
      {"User-agent: *\nDisallow: /path/foo-%24\n", "x", "/path/foo-$", false},
      // The reader: an agent's version, comments, line ends, empty values,
      // rules before any group, records that neither start nor end a group.
      {"User-agent: LinkGrab/2.0\nDisallow: /\n", "linkgrab", "/a", false},
      {"User-agent: * # all\nDisallow: /a # not a\n", "x", "/a", false},
      {"User-agent: *\rDisallow: /cr\r\nDisallow: /crlf\n", "x", "/cr", false},
      {"User-agent: *\rDisallow: /cr\r\nDisallow: /crlf\n", "x", "/crlf", false},
      {"\xEF\xBB\xBFUser-agent: *\nDisallow: /\n", "x", "/a", false},
      {"User-agent: *\nDisallow:\n", "x", "/a", true},
      {"Disallow: /\nUser-agent: *\nAllow: /a\n", "x", "/b", true},
      {"User-agent: a\nSitemap: /s.xml\nUser-agent: b\nDisallow: /\n", "a", "/x", false},
      {"User-agent: a\nDisallow: /x\nUser-agent: b\nDisallow: /y\n", "a", "/y", true},
      {"User-agent: *\nDisallow: /\nUser-agent: a\nAllow: /\n", "a", "/x", true},
      {"", "x", "/", true},
  };
  for (const Case& c : cases) {
    // The trace carries the crawler, path and whole body, so a failing row in the table can be
    // told apart.
    SCOPED_TRACE(std::string(c.Agent) + " " + c.Path + "\n" + c.Body);
    // Each row parses its body again with its own crawler name, so no rules carry over between
    // rows.
    EXPECT_EQ(ParseRobotsTxt(c.Body, c.Agent).Allowed(c.Path), c.Allowed);
  }
}

// Without a usable 200 response, the status alone decides. 4xx codes and 310 allow everything. 5xx
// codes, and 0 for no response, forbid everything. Only 200 reads the body.
TEST(RobotsTest, TheFetchOutcomeDecidesWithoutABody) {
  struct Case {
    int Status;
    bool Allowed;
  } cases[] = {{200, false}, {404, true},  {403, true},  {401, true},
               {310, true},  {500, false}, {503, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Status);
    // The body forbids everything, so an allowed page here shows the status overrode the body.
    TRobotsRules rules = TRobotsRules::ForResponse(c.Status, "User-agent: *\nDisallow: /\n");
    EXPECT_EQ(rules.Allowed("/page.html"), c.Allowed);
    // /robots.txt itself stays fetchable whatever the status.
    EXPECT_TRUE(rules.Allowed("/robots.txt"));
  }
}

// Crawl-delay in seconds becomes milliseconds: 2 gives 2000 and 0.25 gives 250. A value that does
// not parse gives 0, and an overflowing value is clamped to RobotsMaxCrawlDelayMs. The
// one-argument parse picks the linkgrab group, so the "*" group's delay of 5 is not used, giving
// 0. The two linkgrab groups merge, and the later delay of 3 gives 3000.
TEST(RobotsTest, CrawlDelayOfTheChosenGroupsWithinItsBound) {
  struct Case {
    const char* Body;
    uint32_t DelayMs;
  } cases[] = {
      {"User-agent: *\nCrawl-delay: 2\n", 2000},
      {"User-agent: *\nCrawl-delay: 0.25\n", 250},
      {"User-agent: *\nCrawl-delay: soon\n", 0},
      {"User-agent: *\nCrawl-delay: 99999999999999999999999\n", RobotsMaxCrawlDelayMs},
      {"User-agent: *\nCrawl-delay: 5\nUser-agent: linkgrab\nDisallow: /x\n", 0},
      {"User-agent: linkgrab\nCrawl-delay: 1\n\nUser-agent: linkgrab\nCrawl-delay: 3\n", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Body);
    EXPECT_EQ(ParseRobotsTxt(c.Body).CrawlDelayMs(), c.DelayMs);
  }
}

// A line of RobotsMaxLineLength characters after "Disallow: /" is too long, so it is dropped
// whole: its path stays allowed, and the next line is still read.
TEST(RobotsTest, OnlyTheFirstBytesAndBoundedLinesAreRead) {
  std::string longLine = "Disallow: /" + std::string(RobotsMaxLineLength, 'a') + "\n";
  TRobotsRules rules = ParseRobotsTxt("User-agent: *\n" + longLine + "Disallow: /b\n");
  EXPECT_TRUE(rules.Allowed("/" + std::string(RobotsMaxLineLength, 'a')));
  EXPECT_FALSE(rules.Allowed("/b"));

  // A body past the limit: the rule after it is not read, nor the rule
  // that the limit cuts in two.
  std::string body = "User-agent: *\nDisallow: /first\n";
  // The first two lines take 31 bytes (14 + 17), so the padding puts "Disallow: /cut\n" 12 bytes
  // before RobotsMaxSize. The limit then keeps only "Disallow: /c", with no line end.
  body += std::string(RobotsMaxSize - body.size() - 12, '\n');
  body += "Disallow: /cut\nDisallow: /after\n";
  rules = ParseRobotsTxt(body);
  EXPECT_FALSE(rules.Allowed("/first"));
  // /c is allowed, so the cut fragment is dropped rather than read as "Disallow: /c".
  EXPECT_TRUE(rules.Allowed("/c"));
  EXPECT_TRUE(rules.Allowed("/cut"));
  EXPECT_TRUE(rules.Allowed("/after"));
}

}  // namespace
