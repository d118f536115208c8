// linkgrab-cli --check against a loopback site: the report lines, the JSON
// objects parsed back, the summary and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/CliOptions.h"
#include "app/cli/CliRun.h"
#include "tests/app/CliRunner.h"
#include "tests/support/SiteServer.h"

namespace {

// One flat JSON object: each member's value as written, strings decoded.
// Fails the test on anything else.
std::map<std::string, std::string> ParseObject(const std::string& AText) {
  std::map<std::string, std::string> members;
  size_t pos = 0;
  // Consumes one expected character; on a mismatch it records a failure and moves pos to the end,
  // so every loop below stops and later calls fail without reading past the text.
  const auto expect = [&](char c) {
    if (pos >= AText.size() || AText[pos] != c) {
      ADD_FAILURE() << "expected '" << c << "' at " << pos << " in " << AText;
      pos = AText.size();
      return false;
    }
    ++pos;
    return true;
  };
  const auto string = [&]() {
    std::string value;
    if (!expect('"')) return value;
    while (pos < AText.size() && AText[pos] != '"') {
      char c = AText[pos++];
      if (c == '\\' && pos < AText.size()) {
        const char e = AText[pos++];
        // For 'u' this first yields 'u', which the branch below replaces with the decoded value.
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
        if (e == 'u') {
          c = char(std::stoi(AText.substr(pos, 4), nullptr, 16));
          pos += 4;
        }
      }
      value += c;
    }
    expect('"');
    return value;
  };
  if (!expect('{')) return members;
  while (pos < AText.size()) {
    const std::string name = string();
    if (!expect(':')) break;
    // String values are decoded; any other value (404, false, null, a number of ms) is kept as the
    // raw text up to the next comma or closing brace.
    if (AText[pos] == '"') {
      members[name] = string();
    } else {
      // If neither a comma nor a brace follows, end is npos, pos becomes npos and the expect('}')
      // below reports the failure.
      const size_t end = AText.find_first_of(",}", pos);
      members[name] = AText.substr(pos, end - pos);
      pos = end;
    }
    // A closing brace ends the members; anything else must be a comma before the next name.
    if (pos < AText.size() && AText[pos] == '}') break;
    if (!expect(',')) break;
  }
  expect('}');
  // The whole line must be one object: any text after the closing brace fails the test.
  EXPECT_EQ(pos, AText.size()) << AText;
  return members;
}

// Serves a loopback site. /page holds seven links: a good one, a relative 404, a redirect with a
// fragment, a 410 image, the good one again with a fragment, a mailto and a malformed IPv6 URL.
class CliCheck : public testing::Test {
 protected:
  void SetUp() override {
    site.Add("/ok", 200, "fine");
    site.Add("/moved", 301, "", "Location: /ok\r\n");
    site.Add("/gone", 410, "");
    site.Add("/page", 200,
             "<a href=\"/ok\">a</a> <a href=\"missing\">b</a> <a href='moved#x'>c</a>\n"
             "<img src=/gone> <a href=\"/ok#again\">d</a> <a href=\"mailto:x@example.org\">m</a>\n"
             "<a href=\"http://[::1\">bad</a>");
    // Every link here answers fine, one of them through the redirect, and /page is also a page of
    // its own in the first test.
    site.Add("/clean", 200, "<a href=\"/ok\">a</a><a href=\"/moved\">b</a><a href=/page>p</a>");
    // Plain text, not HTML: its URLs are only found as links through -e.
    site.Add("/text", 200, site.Url("/ok") + " and " + site.Url("/missing"));
    // Declares only the anchor x, so a link to #y on it is broken under --check-fragments.
    site.Add("/anchored", 200, "<h1 id=x>", "Content-Type: text/html\r\n");
    site.Add("/fragments", 200, "<a href=anchored#x>x</a> <a href=anchored#y>y</a>");
  }
  SitePeer site;
};

TEST_F(CliCheck, PrintsEachBrokenLinkOnceWithItsPageAndASummary) {
  const CliResult r = RunCli({"--check", site.Url("/page"), site.Url("/clean")});
  EXPECT_EQ(r.Status, ceBrokenLinks);
  const std::string page = site.Url("/page");
  EXPECT_EQ(SortedLines(r.Out),
            (std::vector<std::string>{"404 " + site.Url("/missing") + " (on " + page + ")",
                                      "410 " + site.Url("/gone") + " (on " + page + ")",
                                      "Invalid URL: not a URL. http://[::1 (on " + page + ")"}));
  // 7 links on /page plus 3 on /clean make 10; dropping fragments leaves 7 distinct URLs;
  // /missing, /gone and the malformed URL are broken and the mailto link is skipped.
  EXPECT_EQ(r.Err.substr(0, r.Err.find(" in ")),
            "linkgrab-cli: checked 10 links (7 URLs) on 2 pages: 3 broken, 1 skipped,");
  // One request per distinct URL, a hop for the redirect, and the pages,
  // whose fetch stands for the links to them.
  EXPECT_EQ(site.Requests("HEAD /page"), 0);
  // Once as a link and once as the hop after /moved; with GET /page, GET /clean, /moved, /missing
  // and /gone that makes 7 requests.
  EXPECT_EQ(site.Requests("HEAD /ok"), 2);
  EXPECT_EQ(site.Requests("HEAD /moved"), 1);
  EXPECT_EQ(site.TotalRequests(), 7);

  // With -s and nothing broken, neither the report nor the summary is written.
  const CliResult clean = RunCli({"--check", "-s", site.Url("/clean")});
  EXPECT_EQ(clean.Status, ceSuccess);
  EXPECT_EQ(clean.Out, "");
  EXPECT_EQ(clean.Err, "");

  // With -e the matches of the pattern are the links.
  const CliResult text = RunCli({"--check", "-s", "-e", "http://[^ ]+", site.Url("/text")});
  EXPECT_EQ(text.Status, ceBrokenLinks);
  EXPECT_EQ(text.Out, "404 " + site.Url("/missing") + " (on " + site.Url("/text") + ")\n");
}

TEST_F(CliCheck, CheckFragmentsFindsAMissingAnchor) {
  const CliResult r = RunCli({"--check", "--check-fragments", "-s", site.Url("/fragments")});
  EXPECT_EQ(r.Status, ceBrokenLinks);
  EXPECT_EQ(r.Out, "No anchor \"y\" on the page. " + site.Url("/anchored#y") + " (on " +
                       site.Url("/fragments") + ")\n");
}

TEST_F(CliCheck, JsonGivesOneObjectPerCheckedLink) {
  // Accepting 410 makes /gone ok, yet /missing and the malformed URL still make the run fail; the
  // skipped mailto link gets no object, leaving 5 URLs.
  const CliResult r = RunCli({"--check", "--json", "--accept-status", "410", site.Url("/page")});
  EXPECT_EQ(r.Status, ceBrokenLinks);
  std::map<std::string, std::map<std::string, std::string>> byUrl;
  for (const std::string& line : SortedLines(r.Out)) {
    const auto object = ParseObject(line);
    EXPECT_EQ(object.size(), 6u) << line;
    byUrl[object.at("url")] = object;
  }
  ASSERT_EQ(byUrl.size(), 5u);
  EXPECT_EQ(byUrl["http://[::1"].at("error"), "Invalid URL: not a URL.");
  const auto& missing = byUrl[site.Url("/missing")];
  EXPECT_EQ(missing.at("page"), site.Url("/page"));
  EXPECT_EQ(missing.at("status"), "404");
  EXPECT_EQ(missing.at("ok"), "false");
  EXPECT_EQ(missing.at("error"), "null");
  // The status of /moved is the one its redirect target answers.
  EXPECT_EQ(byUrl[site.Url("/moved")].at("status"), "200");
  EXPECT_EQ(byUrl[site.Url("/gone")].at("ok"), "true");
  EXPECT_GE(std::stoi(byUrl[site.Url("/ok")].at("ms")), 0);
}

TEST_F(CliCheck, APageThatCannotBeFetchedOutranksBrokenLinks) {
  // /nothing-here is not on the site, so the page itself fails with 404, and that status wins over
  // the broken links on /page.
  const CliResult r = RunCli({"--check", site.Url("/page"), site.Url("/nothing-here")});
  EXPECT_EQ(r.Status, ceHttpError);
  EXPECT_NE(r.Err.find("linkgrab-cli: " + site.Url("/nothing-here") + ": HTTP/1.1 404 Not Found"),
            std::string::npos)
      << r.Err;
}

}  // namespace
