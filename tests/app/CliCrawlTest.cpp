// linkgrab-cli -r against a site served by SiteServer: a cycle and an
// endless URL space that end at the bounds, robots.txt, a non-HTML body
// closed after its head, and Ctrl-C on a running crawl.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/CliRun.h"
#include "tests/app/CliRunner.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SiteServer.h"

extern char** environ;

namespace {

struct CrawlResult {
  int Status;
  std::string Out;
  std::string Err;
};

CrawlResult RunCrawl(std::vector<std::string> AArgs) {
  std::ostringstream out, err;
  AArgs.insert(AArgs.begin(), "-r");
  const int status = RunCommandLine(AArgs, out, err);
  return {status, out.str(), err.str()};
}

SiteAnswer Answer(int AStatus, std::string AType, std::string ABody) {
  SiteAnswer answer;
  answer.Status = AStatus;
  answer.ContentType = std::move(AType);
  answer.Body = std::move(ABody);
  return answer;
}

long CountOf(const std::vector<std::string>& ATargets, const std::string& ATarget) {
  return std::count(ATargets.begin(), ATargets.end(), ATarget);
}

// "/" and "/a" link each other and themselves; "/" also links an endless
// list, a page robots.txt keeps us from, and a page of another origin.
SiteAnswer CycleSite(const std::string& ATarget) {
  if (ATarget == "/robots.txt")
    return Answer(200, "text/plain", "User-agent: *\nDisallow: /private\n");
  if (ATarget == "/") {
    return Answer(200, "text/html",
                  "<a href=a>a</a><a href=/#top>me</a><a href='list?page=1'>list</a>"
                  "<a href=/private/x>p</a><a href=http://localhost:1/out>out</a>");
  }
  if (ATarget == "/a") return Answer(200, "text/html", "<a href=/>home</a><a href=a>me</a>");
  if (ATarget.starts_with("/list?page=")) {
    int n = std::stoi(ATarget.substr(11));
    return Answer(200, "text/html", "<a href='list?page=" + std::to_string(n + 1) + "'>next</a>");
  }
  return Answer(404, "text/html", "gone");
}

TEST(CliCrawl, ACycleAndAnEndlessListEndAtTheDepth) {
  SiteServer site(CycleSite);
  CrawlResult run = RunCrawl({"--depth", "3", "--parallel-max", "1", "-v", site.Url("/")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> targets = site.Targets();
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets[0], "/robots.txt");
  std::sort(targets.begin() + 1, targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/robots.txt", "/", "/a", "/list?page=1",
                                               "/list?page=2", "/list?page=3"}));
  // One worker: the pages in the order they were found, breadth first.
  const std::string base = site.Url("");
  EXPECT_EQ(run.Out, base + "/a\n" + base + "/#top\n" + base + "/list?page=1\n" + base +
                         "/private/x\nhttp://localhost:1/out\n" + base + "/\n" + base + "/a\n" +
                         base + "/list?page=2\n" + base + "/list?page=3\n" + base +
                         "/list?page=4\n");
  EXPECT_NE(run.Err.find("linkgrab-cli: " + base + "/private/x: skipped by robots.txt\n"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(
      run.Err.find("linkgrab-cli: 5 pages crawled, 10 links, 1 pages skipped by robots.txt, "),
      std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("linkgrab-cli: the crawl was cut by --depth 3\n"), std::string::npos);
}

TEST(CliCrawl, MaxPagesEndsAnEndlessListAndUniqueJsonListsEachLinkOnce) {
  SiteServer site(CycleSite);
  CrawlResult run = RunCrawl(
      {"--depth", "1000", "--max-pages", "12", "--no-robots", "--unique", "--json", site.Url("/")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> targets = site.Targets();
  EXPECT_EQ(targets.size(), 12u);
  EXPECT_EQ(CountOf(targets, "/robots.txt"), 0);
  EXPECT_EQ(CountOf(targets, "/private/x"), 1);
  EXPECT_EQ(CountOf(targets, "/a"), 1);
  EXPECT_NE(run.Err.find("linkgrab-cli: the crawl was cut by --max-pages 12\n"), std::string::npos)
      << run.Err;
  EXPECT_NE(run.Out.find("{\"url\":\"" + site.Url("/a") + "\",\"page\":\"" + site.Url("/") +
                         "\",\"element\":\"a\",\"attribute\":\"href\"}\n"),
            std::string::npos);
  // "/" links "/a" and "/a" links "/a": listed once.
  std::string aLink = "{\"url\":\"" + site.Url("/a") + "\"";
  EXPECT_EQ(run.Out.find(aLink), run.Out.rfind(aLink));
}

TEST(CliCrawl, ANonHtmlBodyIsNotReadPastItsHead) {
  constexpr int64_t Large = 1LL << 30;
  SiteServer site([](const std::string& ATarget) {
    if (ATarget == "/")
      return Answer(200, "text/html", "<a href=video.mp4>v</a><a href=next>n</a>");
    if (ATarget == "/video.mp4") {
      SiteAnswer video = Answer(200, "video/mp4", "");
      video.LargeBody = Large;
      return video;
    }
    if (ATarget == "/next") return Answer(200, "text/html; charset=utf-8", "<img src=end.png>");
    return Answer(404, "text/plain", "no");
  });
  CrawlResult run = RunCrawl({"--parallel-max", "1", site.Url("/")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> targets = site.Targets();
  EXPECT_EQ(CountOf(targets, "/video.mp4"), 1);
  EXPECT_EQ(CountOf(targets, "/next"), 1);
  EXPECT_NE(run.Out.find(site.Url("/end.png") + "\n"), std::string::npos);
  // What the sockets' buffers hold at most, not the gigabyte.
  EXPECT_LT(site.LargeBodyBytesSent(), 64LL << 20);
}

// Every link of the site checked once: a broken page linked from two
// pages, a broken page of the site and a broken page elsewhere. The pages
// the crawl fetched are not requested again.
TEST(CliCrawl, CheckReportsEachBrokenLinkOnceWithItsFirstPage) {
  SiteServer other([](const std::string&) { return Answer(404, "text/html", "no"); });
  const std::string gone = other.Url("/gone");
  SiteServer site([&gone](const std::string& ATarget) {
    if (ATarget == "/")
      return Answer(200, "text/html",
                    "<a href=a>a</a><a href=b>b</a><a href=missing>m</a>"
                    "<a href='" +
                        gone + "'>g</a>");
    if (ATarget == "/a")
      return Answer(200, "text/html", "<a href=shared>s</a><a href=missing>m</a>");
    if (ATarget == "/b")
      return Answer(200, "text/html", "<a href=shared#x>s</a><a href='" + gone + "'>g</a>");
    if (ATarget == "/shared") return Answer(410, "text/html", "gone");
    return Answer(404, "text/html", "no");
  });
  CrawlResult run = RunCrawl({"--check", "--no-robots", "--parallel-max", "1", site.Url("/")});
  EXPECT_EQ(run.Status, 3) << run.Err;
  // The results come in as the checks end.
  EXPECT_EQ(SortedLines(run.Out),
            SortedLines("404 " + gone + " (on " + site.Url("/") + ")\n404 " + site.Url("/missing") +
                        " (on " + site.Url("/") + ")\n410 " + site.Url("/shared") + " (on " +
                        site.Url("/a") + ")\n"));
  std::vector<std::string> targets = site.Targets();
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/", "/a", "/b", "/missing", "/shared"}));
  EXPECT_EQ(other.Targets(), std::vector<std::string>{"/gone"});
  EXPECT_EQ(
      run.Err.find("linkgrab-cli: checked 8 links (5 URLs) on 5 pages: 3 broken, 0 skipped, in "),
      0u)
      << run.Err;
}

// Links to a page that robots.txt keeps the crawl from are skipped, also
// with --check-fragments, which asks for no anchors there.
TEST(CliCrawl, CheckSkipsLinksToPagesRobotsTxtKeepsOut) {
  SiteServer site([](const std::string& ATarget) {
    if (ATarget == "/")
      return Answer(200, "text/html", "<a href=private/x#a>p</a><a href=a#top>a</a>");
    if (ATarget == "/a") return Answer(200, "text/html", "<h1 id=top>A</h1>");
    return CycleSite(ATarget);
  });
  CrawlResult run = RunCrawl({"--check", "--check-fragments", "-v", site.Url("/")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(CountOf(site.Targets(), "/private/x"), 0);
  EXPECT_NE(run.Out.find("skipped " + site.Url("/private/x") + " (on " + site.Url("/") + ")\n"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Err.find(": 0 broken, 1 skipped, in "), std::string::npos) << run.Err;

  CrawlResult json = RunCrawl({"--check", "--json", site.Url("/")});
  EXPECT_NE(json.Out.find("{\"url\":\"" + site.Url("/private/x") + "\",\"page\":\"" +
                          site.Url("/") + "\",\"skipped\":\"robots.txt\"}\n"),
            std::string::npos)
      << json.Out;
}

// With --check-fragments the anchors of a crawled page come from the
// crawl's own fetch: each page is requested once.
TEST(CliCrawl, CheckFragmentsTakesTheAnchorsFromTheCrawl) {
  SiteServer site([](const std::string& ATarget) {
    if (ATarget == "/")
      return Answer(200, "text/html",
                    "<p id=me><a href=a#top>t</a><a href=a#gone>g</a><a href=/#me>m</a>");
    if (ATarget == "/a") return Answer(200, "text/html", "<h1 id=top>A</h1><a href=/#me>m</a>");
    return Answer(404, "text/plain", "no");
  });
  CrawlResult run = RunCrawl({"--check", "--check-fragments", "--no-robots", site.Url("/")});
  EXPECT_EQ(run.Status, 3) << run.Err;
  EXPECT_EQ(run.Out, "No anchor \"gone\" on the page. " + site.Url("/a#gone") + " (on " +
                         site.Url("/") + ")\n");
  std::vector<std::string> targets = site.Targets();
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/", "/a"}));
}

// The crawl and the check of its links share the host's limit: the site
// never sees more connections from us than --host-max, idle ones kept
// alive included.
TEST(CliCrawl, CheckAndCrawlTogetherKeepToHostMax) {
  SitePeer site(20);
  const std::string html = "Content-Type: text/html\r\n";
  std::string home;
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    home += "<a href=p" + n + ">p</a>";
    site.Add("/p" + n, 200,
             "<a href=/>home</a><a href=x" + n + "a>x</a><a href=x" + n + "b>x</a><a href=x" + n +
                 "c>x</a><a href=x" + n + "d>x</a>",
             html);
  }
  site.Add("/", 200, home, html);
  CrawlResult run =
      RunCrawl({"--check", "-s", "--host-max", "2", "--parallel-max", "8", site.Url("/")});
  EXPECT_EQ(run.Status, 3) << run.Err;
  EXPECT_EQ(SortedLines(run.Out).size(), 24u);
  // robots.txt, the pages and each broken link, once.
  EXPECT_EQ(site.TotalRequests(), 1 + 7 + 24);
  EXPECT_LE(site.PeakConnections(), 2);
}

// Links that are not fetched count as plain --check counts them on one
// page: other schemes are skipped, a value that is no URL is broken.
TEST(CliCrawl, CheckCountsLinksOfOtherSchemesAsCheckDoes) {
  SitePeer site;
  site.Add("/ok", 200, "fine");
  site.Add("/page", 200,
           "<a href=ok>a</a><a href=missing>b</a><a href='mailto:x@example.org'>m</a>"
           "<a href='javascript:void(0)'>j</a><a href='tel:+123'>t</a>"
           "<a href='ftp://example.org/f'>f</a><a href='http://[::1'>bad</a><a href=ok#x>a</a>",
           "Content-Type: text/html\r\n");
  auto summary = [](const std::string& AErr) {
    const size_t start = AErr.find("linkgrab-cli: checked ");
    return start == std::string::npos ? AErr : AErr.substr(start, AErr.find(" in ", start) - start);
  };
  std::ostringstream checkOut, checkErr;
  const int checkStatus = RunCommandLine({"--check", "-v", site.Url("/page")}, checkOut, checkErr);
  CrawlResult crawl = RunCrawl({"--check", "-v", "--depth", "0", site.Url("/page")});
  EXPECT_EQ(checkStatus, 3) << checkErr.str();
  EXPECT_EQ(crawl.Status, 3) << crawl.Err;
  EXPECT_EQ(summary(checkErr.str()),
            "linkgrab-cli: checked 8 links (7 URLs) on 1 pages: 2 broken, 4 skipped,");
  EXPECT_EQ(summary(crawl.Err), summary(checkErr.str()));
  EXPECT_EQ(SortedLines(crawl.Out), SortedLines(checkOut.str()));
}

// linkgrab-cli as a process of its own, for a signal.
class CliProcess {
 public:
  explicit CliProcess(const std::vector<std::string>& AArgs) {
    if (pipe2(FOut, O_CLOEXEC) != 0 || pipe2(FErr, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, FOut[1], 1);
    posix_spawn_file_actions_adddup2(&actions, FErr[1], 2);
    std::vector<std::string> args = AArgs;
    args.insert(args.begin(), BinDir() + "/linkgrab-cli");
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(FOut[1]);
    close(FErr[1]);
  }
  ~CliProcess() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    close(FOut[0]);
    close(FErr[0]);
  }

  bool Started() const { return FPid > 0; }
  void Signal(int ASignal) { kill(FPid, ASignal); }

  // Reads both outputs to their end and waits for the exit; -1 when the
  // program did not end within AMs (it is then killed).
  int Finish(int AMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    pollfd fds[2] = {{FOut[0], POLLIN, 0}, {FErr[0], POLLIN, 0}};
    std::string* into[2] = {&Out, &Err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
      if (poll(fds, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          into[i]->append(buffer, size_t(n));
        } else {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    if (open > 0) return -1;
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Out, Err;

 private:
  int FOut[2] = {-1, -1}, FErr[2] = {-1, -1};
  pid_t FPid = -1;
};

TEST(CliCrawl, CtrlCPrintsWhatWasFoundAndTheSummary) {
  SiteServer site([](const std::string& ATarget) {
    SiteAnswer answer = CycleSite(ATarget);
    answer.DelayMs = 50;
    return answer;
  });
  CliProcess cli({"-r", "--depth", "100000", site.Url("/list?page=1")});
  ASSERT_TRUE(cli.Started());
  for (int i = 0; i < 200 && site.Targets().size() < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_GE(site.Targets().size(), 5u);
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Finish(10000), 130) << cli.Err;
  EXPECT_NE(cli.Out.find(site.Url("/list?page=3") + "\n"), std::string::npos) << cli.Out;
  EXPECT_NE(cli.Err.find(" pages crawled, "), std::string::npos) << cli.Err;
  EXPECT_TRUE(cli.Err.ends_with("linkgrab-cli: interrupted\n")) << cli.Err;
}

// The checks still queued are dropped: forty slow links at two at a time
// would take twenty seconds.
TEST(CliCrawl, CtrlCEndsACheckWithTheChecksUnderWay) {
  SiteServer other([](const std::string&) {
    SiteAnswer answer = Answer(404, "text/html", "no");
    answer.DelayMs = 1000;
    return answer;
  });
  std::string links = "<a href=list?page=1>l</a>";
  for (int i = 0; i < 40; ++i)
    links += "<a href='" + other.Url("/slow" + std::to_string(i)) + "'>s</a>";
  SiteServer site([&links](const std::string& ATarget) {
    SiteAnswer answer = ATarget == "/" ? Answer(200, "text/html", links) : CycleSite(ATarget);
    answer.DelayMs = 50;
    return answer;
  });
  CliProcess cli({"-r", "--check", "--depth", "100000", site.Url("/")});
  ASSERT_TRUE(cli.Started());
  for (int i = 0; i < 200 && site.Targets().size() < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_GE(site.Targets().size(), 5u);
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Finish(5000), 130) << cli.Err;
  EXPECT_NE(cli.Err.find("linkgrab-cli: checked "), std::string::npos) << cli.Err;
  EXPECT_TRUE(cli.Err.ends_with("linkgrab-cli: interrupted\n")) << cli.Err;
}

}  // namespace
