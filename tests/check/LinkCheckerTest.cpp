// The link checker against scripted peers: each rule of a check as one
// case of a table, the limits per host against a site that counts its
// connections, and the URL helpers the checker relies on.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "check/LinkChecker.h"
#include "check/LinkUrl.h"
#include "check/RedirectTarget.h"
#include "check/RetryAfter.h"
#include "check/StatusRanges.h"
#include "http/IdHTTP.h"
#include "tests/support/FdCount.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/SiteServer.h"

namespace {

using TClock = std::chrono::steady_clock;

// One report as the callback saw it, copied out so that the test can read it after the checker is
// done.
struct TReported {
  std::string Url;
  std::string Page;
  TLinkState State;
  TCheckResult Result;
};

// Runs a checker over the links of one page and collects its reports.
struct TCheckRun {
  // Settings and limits come by value, so the BackoffMs override changes only this run's copy.
  explicit TCheckRun(TCheckSettings ASettings = {}, THostLimits ALimits = {}) {
    // The 503 row's 140 ms floor over its two retries rests on this 50 ms backoff.
    ASettings.BackoffMs = 50;
    // The client factory returns a new TIdHTTP on each call, whatever string it gets. The report
    // callback takes Lock because it may run on the checker's threads.
    Checker = std::make_unique<TLinkChecker>(
        ASettings, ALimits, [](const std::string&) { return std::make_shared<TIdHTTP>(); },
        [this](const TCheckedLink& ALink) {
          std::lock_guard<std::mutex> lock(Lock);
          Reports.push_back({ALink.Url, ALink.Page, ALink.State, ALink.Result});
        });
  }
  // Adds one page, then each link under that page's id, and returns after Finish. The tests read
  // Reports only after that point.
  void Run(const std::vector<std::string>& ALinks) {
    const uint32_t page = Checker->AddPage("http://page.example/");
    for (const std::string& link : ALinks)
      Checker->AddLink(link, page);
    Checker->Finish();
  }

  std::mutex Lock;
  std::vector<TReported> Reports;
  // Members are destroyed in reverse order, so Checker goes before Reports and Lock, which its
  // callback writes.
  std::unique_ptr<TLinkChecker> Checker;
};

// Builds a response without a body: the status line, any extra header lines (each ending in CRLF)
// and Content-Length 0. For example, Head(200, "OK") gives "HTTP/1.1 200 OK\r\nContent-Length:
// 0\r\n\r\n".
std::string Head(int AStatus, const std::string& AText, const std::string& AHeaders = "") {
  return "HTTP/1.1 " + std::to_string(AStatus) + " " + AText + "\r\n" + AHeaders +
         "Content-Length: 0\r\n\r\n";
}

// An HTTP date ASeconds from now.
std::string DateFromNow(int ASeconds) {
  // gmtime_r gives UTC, and the strftime pattern yields the form "Sun, 06 Nov 1994 08:49:37 GMT"
  // that Retry-After accepts.
  const std::time_t when = std::time(nullptr) + ASeconds;
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

// The blank line that ends a request's headers; each script reads up to it before answering.
const std::string kEnd = "\r\n\r\n";

// One row of the rule table: the script the peer plays, plus what the single report and the peer's
// log must show.
struct TRuleCase {
  std::string Name{};
  std::vector<ScriptStep> Script{};
  // Stays 0 when no response came, as in the timeout row.
  int Status = 0;
  bool Ok = false;
  std::string Error{};     // the reported error starts with this ("" : none)
  std::string Requests{};  // the request lines the peer received, in order
  int MinMs = 0;           // the check took at least this long (waits)
  // Used as MaxTimeMs; only the slow-server row lowers it, to 300 ms.
  int MaxTimeMs = 30000;
  std::string Accept{};  // the accepted statuses when not the default
};

std::vector<TRuleCase> RuleCases() {
  // Every redirecting row sends the client to /b.
  const std::string moved = "Location: /b\r\n";
  // Each row scripts one check of /a. A 405 or 501 to HEAD is followed by a GET, a 404 is not. A
  // 429 or 503 is retried after the Retry-After wait or the backoff, unless the wait passes
  // RetryMaxTimeMs (3600 s against 5000 ms). A redirect from /b back to ./a with a fragment is a
  // loop. A stall past MaxTimeMs ends with status 0. In the body row the peer sends 100000 of the
  // announced 1000000 bytes and stalls, yet the check still reports 200.
  return {
      {.Name = "HEAD answered",
       .Script = {ReadUntil(kEnd), Send(Head(200, "OK"))},
       .Status = 200,
       .Ok = true,
       .Requests = "HEAD /a"},
      {.Name = "405 to HEAD: GET",
       .Script = {ReadUntil(kEnd), Send(Head(405, "Method Not Allowed")), ReadUntil(kEnd),
                  Send(Head(200, "OK"))},
       .Status = 200,
       .Ok = true,
       .Requests = "HEAD /a|GET /a"},
      {.Name = "501 to HEAD: GET",
       .Script = {ReadUntil(kEnd), Send(Head(501, "Not Implemented")), ReadUntil(kEnd),
                  Send(Head(404, "Not Found"))},
       .Status = 404,
       .Ok = false,
       .Requests = "HEAD /a|GET /a"},
      {.Name = "404 to HEAD: no GET",
       .Script = {ReadUntil(kEnd), Send(Head(404, "Not Found"))},
       .Status = 404,
       .Ok = false,
       .Requests = "HEAD /a"},
      {.Name = "403 accepted after GET",
       .Script = {ReadUntil(kEnd), Send(Head(403, "Forbidden")), ReadUntil(kEnd),
                  Send(Head(403, "Forbidden"))},
       .Status = 403,
       .Ok = true,
       .Requests = "HEAD /a|GET /a",
       .Accept = "200-299,403"},
      {.Name = "GET body past MaxDiscardSize: connection closed",
       .Script = {ReadUntil(kEnd), Send(Head(405, "Method Not Allowed")), ReadUntil(kEnd),
                  Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" +
                       std::string(100000, 'x')),
                  Stall(1000)},
       .Status = 200,
       .Ok = true,
       .Requests = "HEAD /a|GET /a"},
      {.Name = "429, Retry-After in seconds",
       .Script = {ReadUntil(kEnd), Send(Head(429, "Too Many Requests", "Retry-After: 1\r\n")),
                  ReadUntil(kEnd), Send(Head(200, "OK"))},
       .Status = 200,
       .Ok = true,
       .Requests = "HEAD /a|HEAD /a",
       .MinMs = 900},
      {.Name = "429, Retry-After as a date",
       .Script = {ReadUntil(kEnd),
                  Send(Head(429, "Too Many Requests", "Retry-After: " + DateFromNow(2) + "\r\n")),
                  ReadUntil(kEnd), Send(Head(200, "OK"))},
       .Status = 200,
       .Ok = true,
       .Requests = "HEAD /a|HEAD /a",
       .MinMs = 900},
      {.Name = "503 without Retry-After: backoff, retries run out",
       .Script = {ReadUntil(kEnd), Send(Head(503, "Service Unavailable")), ReadUntil(kEnd),
                  Send(Head(503, "Service Unavailable")), ReadUntil(kEnd),
                  Send(Head(503, "Service Unavailable"))},
       .Status = 503,
       .Ok = false,
       .Requests = "HEAD /a|HEAD /a|HEAD /a",
       .MinMs = 140},
      {.Name = "Retry-After past the retry time: not waited",
       .Script = {ReadUntil(kEnd), Send(Head(429, "Too Many Requests", "Retry-After: 3600\r\n"))},
       .Status = 429,
       .Ok = false,
       .Requests = "HEAD /a"},
      {.Name = "redirect followed",
       .Script = {ReadUntil(kEnd), Send(Head(301, "Moved", moved)), ReadUntil(kEnd),
                  Send(Head(200, "OK"))},
       .Status = 200,
       .Ok = true,
       .Requests = "HEAD /a|HEAD /b"},
      {.Name = "redirect loop",
       .Script = {ReadUntil(kEnd), Send(Head(301, "Moved", moved)), ReadUntil(kEnd),
                  Send(Head(302, "Found", "Location: ./a#top\r\n"))},
       .Status = 302,
       .Ok = false,
       .Error = "Redirect loop at http://127.0.0.1:",
       .Requests = "HEAD /a|HEAD /b"},
      {.Name = "slow server past max-time",
       .Script = {ReadUntil(kEnd), Stall(3000)},
       .Status = 0,
       .Ok = false,
       .Error = "Total timeout of 300 ms exceeded.",
       .Requests = "HEAD /a",
       .MaxTimeMs = 300}};
}

// The request lines of what a peer received, joined by '|'.
std::string RequestLines(const std::string& AReceived) {
  // Walks the received bytes one request at a time and keeps each request's text up to its second
  // space. So "HEAD /a HTTP/1.1" gives "HEAD /a", and two requests give "HEAD /a|GET /a".
  std::string lines;
  size_t pos = 0;
  while (pos < AReceived.size()) {
    const size_t end = AReceived.find(kEnd, pos);
    const std::string line =
        AReceived.substr(pos, AReceived.find(' ', AReceived.find(' ', pos) + 1) - pos);
    lines += (lines.empty() ? "" : "|") + line;
    // A last request without its blank line is still listed, and then the walk stops.
    if (end == std::string::npos) break;
    pos = end + kEnd.size();
  }
  return lines;
}

TEST(LinkChecker, EachRuleAgainstAScriptedPeer) {
  // The table is made again for each case, so that a date in it is as far
  // ahead as it says when the case runs.
  for (size_t i = 0; i < RuleCases().size(); ++i) {
    // The table is rebuilt on every pass, so each date in it is computed when its row runs.
    const TRuleCase c = RuleCases()[i];
    SCOPED_TRACE(c.Name);
    ScriptedPeer peer(c.Script);
    TCheckSettings settings;
    settings.MaxTimeMs = c.MaxTimeMs;
    // Two retries allow three requests in all, as the 503 row expects.
    settings.Retries = 2;
    settings.RetryMaxTimeMs = 5000;
    // Only a row with Accept replaces the default accepted statuses. Parse takes single codes and
    // ranges separated by commas.
    if (!c.Accept.empty()) settings.Accept = TStatusRanges::Parse(c.Accept);
    TCheckRun run(settings);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/a";
    // The two links differ only by a fragment. The single report names the URL without it, while
    // Counts sees two links and one URL.
    run.Run({url + "#part", url});
    ASSERT_EQ(run.Reports.size(), 1u);
    const TReported& r = run.Reports[0];
    EXPECT_EQ(r.Url, url);
    EXPECT_EQ(r.Page, "http://page.example/");
    EXPECT_EQ(r.Result.Status, c.Status);
    EXPECT_EQ(r.Result.Ok, c.Ok);
    // Only the start of the error is compared, because the loop message continues with the port
    // and path.
    EXPECT_EQ(r.Result.Error.substr(0, c.Error.size()), c.Error) << r.Result.Error;
    if (c.Error.empty()) {
      EXPECT_EQ(r.Result.Error, "");
    }
    EXPECT_GE(r.Result.Ms, c.MinMs);
    // Lets the peer finish its script, with 5000 as the bound, before its log is read.
    peer.WaitDone(5000);
    EXPECT_EQ(RequestLines(peer.Received()), c.Requests);
    const TCheckCounts counts = run.Checker->Counts();
    EXPECT_EQ(counts.Links, 2);
    EXPECT_EQ(counts.Urls, 1);
    // A link counts as broken exactly when its check is not Ok.
    EXPECT_EQ(counts.Broken, c.Ok ? 0 : 1);
  }
}

TEST(LinkChecker, RefusedSkippedAndInvalidLinksAreNeverFetched) {
  // A loopback port the test expects nothing to listen on, so the connection is refused.
  const int port = PeerProcess::FreeLoopbackPort();
  TCheckRun run;
  // Of the six links, the free port is checked, mailto: and javascript: are skipped, and port
  // 99999, an empty host and a space in the host are invalid.
  run.Run({"http://127.0.0.1:" + std::to_string(port) + "/", "mailto:someone@example.org",
           "javascript:void(0)", "http://127.0.0.1:99999/", "http:///nohost", "http://a b/"});
  ASSERT_EQ(run.Reports.size(), 6u);
  int skipped = 0;
  int invalid = 0;
  for (const TReported& r : run.Reports) {
    SCOPED_TRACE(r.Url);
    skipped += r.State == lsSkipped;
    invalid += r.State == lsInvalid;
    EXPECT_FALSE(r.Result.Ok);
    if (r.State == lsChecked) {
      EXPECT_EQ(r.Result.Status, 0);
      EXPECT_NE(r.Result.Error.find("refused"), std::string::npos) << r.Result.Error;
    }
    if (r.State == lsInvalid) {
      EXPECT_EQ(r.Result.Error.substr(0, 12), "Invalid URL:");
    }
  }
  EXPECT_EQ(skipped, 2);
  EXPECT_EQ(invalid, 3);
  const TCheckCounts counts = run.Checker->Counts();
  EXPECT_EQ(counts.Checked, 1);
  EXPECT_EQ(counts.Skipped, 2);
  // Broken counts the refused link and the three invalid ones, but not the two skipped.
  EXPECT_EQ(counts.Broken, 4);
}

TEST(LinkChecker, KeepsToTheLimitsPerHostAndInAllAndReusesConnections) {
  SitePeer first(40);
  SitePeer second(40);
  const int fdsBefore = OpenFdCount();
  THostLimits limits;
  // At most 5 connections in all and 3 per host. With 24 paths on each site, both sites reach
  // their limits.
  limits.ParallelMax = 5;
  limits.HostMax = 3;
  auto run = std::make_unique<TCheckRun>(TCheckSettings{}, limits);
  std::vector<std::string> links;
  for (int i = 0; i < 24; ++i) {
    links.push_back(first.Url("/f" + std::to_string(i)));
    links.push_back(second.Url("/s" + std::to_string(i)));
  }
  // Thousands of copies of one link are one request.
  for (int i = 0; i < 5000; ++i)
    links.push_back(first.Url("/same#" + std::to_string(i % 7)));
  // All 5000 links to /same use only seven distinct fragments and reduce to one URL.
  first.Add("/same", 200, "x");
  run->Run(links);
  // 49 reports: 24 + 24 distinct paths, plus one for /same.
  EXPECT_EQ(run->Reports.size(), 49u);
  EXPECT_EQ(first.Requests("HEAD /same"), 1);
  // 25 requests on the first site: one each for the 24 /f paths and a single HEAD /same.
  EXPECT_EQ(first.TotalRequests(), 25);
  EXPECT_EQ(second.TotalRequests(), 24);
  EXPECT_LE(first.PeakConnections(), 3);
  EXPECT_LE(second.PeakConnections(), 3);
  EXPECT_GE(first.PeakConnections() + second.PeakConnections(), 4);
  EXPECT_LE(first.PeakConnections() + second.PeakConnections(), 5 + 1);
  // Each connection stays open for the host's next requests.
  EXPECT_LE(first.Connections(), 3);
  EXPECT_LE(second.Connections(), 3);
  // The checker's end closes every connection (the peers close theirs
  // when they see it).
  run.reset();
  // Sockets may close a little after the reset, so the count is polled up to 100 times, 20 ms
  // apart.
  for (int i = 0; i < 100 && OpenFdCount() != fdsBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(OpenFdCount(), fdsBefore);
}

TEST(LinkChecker, FragmentsAreAnchorsOfTheTargetPage) {
  SitePeer site;
  // A Content-Type of text/html marks a page whose anchors are checked; the text/plain page is not
  // checked.
  const std::string html = "Content-Type: text/html; charset=utf-8\r\n";
  // In /doc, the h2 id, the a name and the id inside SVG are anchors. The id inside textarea text
  // and the one inside an HTML comment are not.
  site.Add("/doc", 200,
           "<h2 id=here>a</h2><a name=there></a><textarea><p id=inside></textarea>"
           "<!-- <p id=comment> --><svg><g id=drawn></g></svg>",
           html);
  site.Add("/text", 200, "<p id=here>", "Content-Type: text/plain\r\n");
  site.Add("/gone", 404, "<p id=here>", html);
  TCheckSettings settings;
  settings.CheckFragments = true;
  TCheckRun run(settings);
  const std::string doc = site.Url("/doc");
  run.Run({doc + "#here", doc + "#there", doc + "#inside", doc + "#comment", doc + "#drawn",
           doc + "#nowhere", doc + "#here", site.Url("/text#here"), site.Url("/text#any"),
           site.Url("/gone#here")});
  std::map<std::string, TCheckResult> results;
  for (const TReported& r : run.Reports)
    results[r.Url] = r.Result;
  // 11 entries: three bare targets, six distinct fragments of /doc and two of /text. /gone#here
  // gets no report of its own.
  EXPECT_EQ(results.size(), 11u);  // three targets, the distinct fragments of the two that work
  EXPECT_TRUE(results[doc].Ok);
  EXPECT_TRUE(results[doc + "#here"].Ok);
  EXPECT_TRUE(results[doc + "#there"].Ok);
  EXPECT_TRUE(results[doc + "#drawn"].Ok);  // an id is an id in SVG too
  EXPECT_EQ(results[doc + "#inside"].Error, "No anchor \"inside\" on the page.");
  EXPECT_FALSE(results[doc + "#comment"].Ok);
  EXPECT_FALSE(results[doc + "#nowhere"].Ok);
  EXPECT_TRUE(results[site.Url("/text#any")].Ok);  // not HTML: not checked
  EXPECT_FALSE(results[site.Url("/gone")].Ok);
  EXPECT_EQ(results.count(site.Url("/gone#here")), 0u);
  // One GET of /doc, besides the one HEAD, serves every fragment of it, the repeated #here
  // included.
  EXPECT_EQ(site.Requests("GET /doc"), 1);
  EXPECT_EQ(site.Requests("HEAD /doc"), 1);
}

TEST(LinkChecker, RateSpacesTheRequestsToOneHost) {
  SitePeer site;
  THostLimits limits;
  // With 100 ms between requests to one host, four requests need at least three gaps, so at least
  // 300 ms.
  limits.MinIntervalMs = 100;
  TCheckRun run({}, limits);
  const auto start = TClock::now();
  run.Run({site.Url("/1"), site.Url("/2"), site.Url("/3"), site.Url("/4")});
  EXPECT_GE(TClock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(site.TotalRequests(), 4);
}

TEST(LinkUrlHelpers, ResolveClassifyAndParse) {
  // Each row resolves a Location header against a base. Absolute and scheme-relative URLs replace
  // the base, and a query alone keeps the path. Dot segments are removed, a bare host gets a root
  // path, and backslashes count as slashes.
  struct {
    const char* Base;
    const char* Location;
    const char* Expected;
  } redirects[] = {
      {"http://h/a/b/c", "https://x/y", "https://x/y"},
      {"http://h/a/b/c", "//x/y", "http://x/y"},
      {"http://h/a/b/c", "/y?q", "http://h/y?q"},
      {"http://h/a/b/c?old", "?new", "http://h/a/b/c?new"},
      {"http://h/a/b/c", "../d/./e", "http://h/a/d/e"},
      {"http://h/a/b/", "..", "http://h/a/"},
      {"http://h:8080", "x", "http://h:8080/x"},
      {"http://h/a", "\\b\\c", "http://h/b/c"},
  };
  for (const auto& r : redirects) {
    SCOPED_TRACE(r.Location);
    EXPECT_EQ(ResolveRedirect(r.Base, r.Location), r.Expected);
  }
  // HostKeyOf lowers the scheme and host, drops user info and leading zeros in the port, and adds
  // the scheme's default port when none is given.
  EXPECT_EQ(HostKeyOf("HTTP://Example.ORG/x"), "http://example.org:80");
  EXPECT_EQ(HostKeyOf("https://u:p@[::1]:0443/"), "https://[::1]:443");
  // An unclosed IPv6 bracket and a scheme-relative link are invalid; tel: is of another kind.
  EXPECT_EQ(ClassifyLink("http://[::1/").Kind, lkInvalid);
  EXPECT_EQ(ClassifyLink("tel:+1").Kind, lkOther);
  EXPECT_EQ(ClassifyLink("//x/").Kind, lkInvalid);

  const TStatusRanges ranges = TStatusRanges::Parse("200-299,403");
  EXPECT_TRUE(ranges.Contains(403));
  EXPECT_TRUE(ranges.Contains(250));
  EXPECT_FALSE(ranges.Contains(404));
  // Each of these raises std::invalid_argument: empty text, a two-digit code, a dangling comma, a
  // reversed range, a word and the four-digit 1000.
  for (const char* bad : {"", "20", "403,", "300-200", "abc", "1000"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(TStatusRanges::Parse(bad), std::invalid_argument);
  }

  // A fixed now makes the results exact. 120 seconds gives 120000 ms, a date 10 s ahead gives
  // 10000, a date in the past gives 0, and text that is neither gives nullopt.
  const auto now = std::chrono::system_clock::from_time_t(784111777);  // 1994-11-06 08:49:37 GMT
  EXPECT_EQ(RetryAfterMs("120", now), 120000);
  EXPECT_EQ(RetryAfterMs("Sun, 06 Nov 1994 08:49:47 GMT", now), 10000);
  EXPECT_EQ(RetryAfterMs("Sun, 06 Nov 1994 08:49:00 GMT", now), 0);
  EXPECT_EQ(RetryAfterMs("soon", now), std::nullopt);
}

}  // namespace
