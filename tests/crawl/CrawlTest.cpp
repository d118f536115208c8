// The crawl against an in-memory site: what is fetched and in which order,
// where the bounds cut it, robots.txt, the per-host limits and pace, and a
// stop in the middle.

#include "check/HostScheduler.h"
#include "crawl/Crawl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// A site as data: each URL's links; "/list?page=N" links to page N+1 for
// ever. A fetch takes FetchTime and is logged with its start time.
class TSite {
 public:
  std::map<std::string, std::vector<std::string>> Pages;
  std::map<std::string, TRobotsFetch> Robots;  // by robots.txt URL; else 404
  std::chrono::milliseconds FetchTime{0};

  struct TFetch {
    std::string Url;
    TClock::time_point Start;
  };
  std::vector<TFetch> Log() {
    std::lock_guard<std::mutex> lock(FLock);
    return FLog;
  }
  std::vector<std::string> Fetched() {
    std::vector<std::string> urls;
    for (const TFetch& fetch : Log())
      urls.push_back(fetch.Url);
    return urls;
  }
  int MostAtOnce() {
    std::lock_guard<std::mutex> lock(FLock);
    return FMostAtOnce;
  }

  TRobotsFetch FetchRobots(const std::string& AUrl) {
    Record(AUrl);
    auto robots = Robots.find(AUrl);
    TRobotsFetch result = robots == Robots.end() ? TRobotsFetch{404, ""} : robots->second;
    Leave();
    return result;
  }

  TPageFetch FetchPage(const std::string& AUrl) {
    Record(AUrl);
    TPageFetch page{200, "", "text/html", true, {}};
    size_t list = AUrl.find("/list?page=");
    if (list != std::string::npos) {
      int n = std::stoi(AUrl.substr(list + 11));
      page.Links.push_back(
          {AUrl.substr(0, list) + "/list?page=" + std::to_string(n + 1), "a", "href"});
    } else if (Pages.count(AUrl)) {
      for (const std::string& link : Pages[AUrl])
        page.Links.push_back({link, "a", "href"});
    } else {
      page = {404, "", "text/html", false, {}};
    }
    Leave();
    return page;
  }

 private:
  void Record(const std::string& AUrl) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FLog.push_back({AUrl, TClock::now()});
      FMostAtOnce = std::max(FMostAtOnce, ++FAtOnce);
    }
    std::this_thread::sleep_for(FetchTime);
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(FLock);
    --FAtOnce;
  }

  std::mutex FLock;
  std::vector<TFetch> FLog;
  int FAtOnce = 0, FMostAtOnce = 0;
};

class TSiteFetcher : public TCrawlFetcher {
 public:
  explicit TSiteFetcher(TSite& ASite) : FSite(ASite) {}
  TRobotsFetch FetchRobots(const std::string& AUrl) override { return FSite.FetchRobots(AUrl); }
  TPageFetch FetchPage(const std::string& AUrl) override { return FSite.FetchPage(AUrl); }

 private:
  TSite& FSite;
};

struct TCrawlRun {
  TCrawlSummary Summary;
  std::vector<std::pair<std::string, uint32_t>> Pages;  // in handler order
  std::vector<std::string> Skipped;
};

// The requests run on a scheduler with ALimits; the site's fetchers need
// no client.
TCrawlRun Crawl(TSite& ASite, const TCrawlSettings& ASettings,
                const std::vector<std::string>& AStart, TCrawl** ARunning = nullptr,
                THostLimits ALimits = {}) {
  TCrawlRun run;
  THostScheduler scheduler(ALimits, [](const std::string&) { return nullptr; });
  TCrawl crawl(
      ASettings, scheduler, [&ASite](THostSlot&) { return std::make_unique<TSiteFetcher>(ASite); },
      [&run](const std::string& AUrl, uint32_t ADepth, const TPageFetch&) {
        run.Pages.emplace_back(AUrl, ADepth);
      },
      [&run](const std::string& AUrl) { run.Skipped.push_back(AUrl); });
  if (ARunning) *ARunning = &crawl;
  run.Summary = crawl.Run(AStart);
  return run;
}

// "/" and "/b" link each other and themselves; "/" also links out of
// scope, to a fragment and to the endless list.
void AddCycle(TSite& ASite) {
  ASite.Pages["http://a.test/"] = {"http://a.test/b", "http://a.test/list?page=1",
                                   "http://other.test/x", "http://a.test/b#part",
                                   "mailto:x@a.test"};
  ASite.Pages["http://a.test/b"] = {"http://a.test/", "http://a.test/b", "https://a.test/b"};
}

TEST(CrawlTest, ACycleAndAnEndlessListEndAtTheDepth) {
  TSite site;
  AddCycle(site);
  TCrawlSettings settings;
  settings.MaxDepth = 3;
  TCrawlRun run = Crawl(site, settings, {"http://a.test/"});
  std::vector<std::string> fetched = site.Fetched();
  // robots.txt comes first, then every page in scope once.
  ASSERT_FALSE(fetched.empty());
  EXPECT_EQ(fetched[0], "http://a.test/robots.txt");
  std::sort(fetched.begin() + 1, fetched.end());
  EXPECT_EQ(fetched,
            (std::vector<std::string>{"http://a.test/robots.txt", "http://a.test/",
                                      "http://a.test/b", "http://a.test/list?page=1",
                                      "http://a.test/list?page=2", "http://a.test/list?page=3"}));
  EXPECT_EQ(run.Summary.Pages, 5u);
  EXPECT_TRUE(run.Summary.CutByDepth);
  EXPECT_FALSE(run.Summary.CutByMaxPages);
  EXPECT_FALSE(run.Summary.Stopped);
  auto page3 = std::find_if(run.Pages.begin(), run.Pages.end(),
                            [](const auto& APage) { return APage.first.ends_with("page=3"); });
  ASSERT_NE(page3, run.Pages.end());
  EXPECT_EQ(page3->second, 3u);
}

TEST(CrawlTest, MaxPagesEndsAnEndlessList) {
  TSite site;
  TCrawlSettings settings;
  settings.MaxDepth = 1000000;
  settings.MaxPages = 20;
  settings.Robots = false;
  TCrawlRun run = Crawl(site, settings, {"http://a.test/list?page=1"});
  EXPECT_EQ(site.Fetched().size(), 20u);
  EXPECT_EQ(run.Summary.Pages, 20u);
  EXPECT_TRUE(run.Summary.CutByMaxPages);
  EXPECT_FALSE(run.Summary.CutByDepth);
}

TEST(CrawlTest, RobotsTxtKeepsPagesOutOnceFetched) {
  struct Case {
    const char* Name;
    TRobotsFetch Robots;
    std::vector<std::string> Fetched;
  } cases[] = {
      {"a rule", {200, "User-agent: *\nDisallow: /b\n"}, {"http://a.test/"}},
      {"a server error", {503, ""}, {}},
      {"no answer", {0, ""}, {}},
      {"not found", {404, "User-agent: *\nDisallow: /\n"}, {"http://a.test/", "http://a.test/b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSite site;
    AddCycle(site);
    site.Robots["http://a.test/robots.txt"] = c.Robots;
    TCrawlSettings settings;
    settings.MaxDepth = 1;
    settings.Scope = TScopeMode::Prefix;
    TCrawlRun run = Crawl(site, settings, {"http://a.test/"});
    std::vector<std::string> fetched = site.Fetched();
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "http://a.test/robots.txt"), 1);
    EXPECT_EQ(fetched[0], "http://a.test/robots.txt");
    fetched.erase(fetched.begin());
    fetched.erase(std::remove_if(fetched.begin(), fetched.end(),
                                 [](const std::string& AUrl) {
                                   return AUrl.find("list") != std::string::npos;
                                 }),
                  fetched.end());
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, c.Fetched);
    EXPECT_EQ(run.Summary.RobotsSkipped, run.Skipped.size());
  }
}

// Pages that robots.txt keeps the crawl from are not fetched, so they
// leave --max-pages to the pages that are: those found after robots.txt
// came in, and a start page queued before it.
TEST(CrawlTest, PagesKeptOutByRobotsTxtDoNotCountTowardMaxPages) {
  TSite site;
  std::vector<std::string>& links = site.Pages["http://a.test/"];
  for (int i = 0; i < 5; ++i)
    links.push_back("http://a.test/private/" + std::to_string(i));
  links.push_back("http://a.test/a");
  links.push_back("http://a.test/b");
  site.Pages["http://a.test/a"] = {"http://a.test/c"};
  site.Robots["http://a.test/robots.txt"] = {200, "User-agent: *\nDisallow: /private/\n"};
  TCrawlSettings settings;
  settings.MaxPages = 3;
  settings.HostMax = 1;
  TCrawlRun run = Crawl(site, settings, {"http://a.test/private/x", "http://a.test/"});
  std::vector<std::string> fetched = site.Fetched();
  EXPECT_EQ(fetched, (std::vector<std::string>{"http://a.test/robots.txt", "http://a.test/",
                                               "http://a.test/a", "http://a.test/b"}));
  EXPECT_EQ(run.Summary.Pages, 3u);
  EXPECT_EQ(run.Summary.RobotsSkipped, 6u);
  EXPECT_TRUE(run.Summary.CutByMaxPages);  // "/c" did not fit
}

TEST(CrawlTest, NoRobotsFetchesNoRobotsTxt) {
  TSite site;
  AddCycle(site);
  site.Robots["http://a.test/robots.txt"] = {200, "User-agent: *\nDisallow: /\n"};
  TCrawlSettings settings;
  settings.MaxDepth = 1;
  settings.Robots = false;
  Crawl(site, settings, {"http://a.test/"});
  std::vector<std::string> fetched = site.Fetched();
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "http://a.test/robots.txt"), 0);
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "http://a.test/b"), 1);
}

TEST(CrawlTest, HostMaxAndDelayHoldBackOneHost) {
  TSite site;
  site.FetchTime = std::chrono::milliseconds(20);
  std::vector<std::string>& links = site.Pages["http://a.test/"];
  for (int i = 0; i < 12; ++i)
    links.push_back("http://a.test/p" + std::to_string(i));
  TCrawlSettings settings;
  settings.HostMax = 2;
  settings.Robots = false;
  THostLimits limits;
  limits.HostMax = 2;
  limits.ParallelMax = 8;
  Crawl(site, settings, {"http://a.test/"}, nullptr, limits);
  EXPECT_EQ(site.Fetched().size(), 13u);
  EXPECT_EQ(site.MostAtOnce(), 2);

  // With a delay, one request at a time, each at least the delay after
  // the one before; a Crawl-delay above it wins.
  for (auto [delayMs, crawlDelay] : {std::pair{40, ""}, std::pair{10, "Crawl-delay: 0.06\n"}}) {
    TSite paced;
    paced.Pages["http://a.test/"] = {"http://a.test/1", "http://a.test/2"};
    paced.Robots["http://a.test/robots.txt"] = {200, std::string("User-agent: *\n") + crawlDelay};
    limits.MinIntervalMs = delayMs;
    settings.Robots = true;
    Crawl(paced, settings, {"http://a.test/"}, nullptr, limits);
    std::vector<TSite::TFetch> log = paced.Log();
    ASSERT_EQ(log.size(), 4u);
    // The scheduler spaces the picks; a fetch notes its time a little
    // after its pick, later on a busy machine, so a gap may look shorter
    // by that much. Three quarters of the interval still tells a paced
    // host from one that is not, and the Crawl-delay from the delay.
    const int intervalMs = *crawlDelay ? 60 : delayMs;
    const auto gap = std::chrono::milliseconds(intervalMs * 3 / 4);
    for (size_t i = 2; i < log.size(); ++i)
      EXPECT_GE(log[i].Start - log[i - 1].Start, gap) << i;
  }
}

// A Crawl-delay holds back every request to the host on the crawl's
// scheduler, those of a link check that shares it too.
TEST(CrawlTest, CrawlDelayHoldsBackOtherTasksOfTheHost) {
  TSite site;
  site.Pages["http://a.test/"] = {};
  site.Robots["http://a.test/robots.txt"] = {200, "User-agent: *\nCrawl-delay: 0.05\n"};
  THostScheduler scheduler({}, [](const std::string&) { return nullptr; });
  TCrawl crawl(
      TCrawlSettings(), scheduler,
      [&site](THostSlot&) { return std::make_unique<TSiteFetcher>(site); },
      [](const std::string&, uint32_t, const TPageFetch&) {});
  crawl.Run({"http://a.test/"});
  std::mutex lock;
  std::vector<TClock::time_point> starts;
  for (int i = 0; i < 3; ++i) {
    scheduler.Submit("http://a.test:80", [&](THostSlot&) {
      std::lock_guard<std::mutex> guard(lock);
      starts.push_back(TClock::now());
    });
  }
  scheduler.Wait();
  ASSERT_EQ(starts.size(), 3u);
  // The scheduler spaces the picks; a task notes its time a little after
  // its pick (later on a busy machine). Without the Crawl-delay the gaps
  // would be next to nothing.
  for (size_t i = 1; i < starts.size(); ++i)
    EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(50 * 3 / 4)) << i;
}

TEST(CrawlTest, StopEndsARunningCrawl) {
  TSite site;
  site.FetchTime = std::chrono::milliseconds(5);
  TCrawlSettings settings;
  settings.MaxDepth = 1000000;
  settings.Robots = false;
  TCrawl* running = nullptr;
  std::thread stopper([&] {
    while (site.Fetched().size() < 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running->Stop();
  });
  TCrawlRun run = Crawl(site, settings, {"http://a.test/list?page=1"}, &running);
  stopper.join();
  EXPECT_TRUE(run.Summary.Stopped);
  EXPECT_GE(run.Summary.Pages, 5u);
  EXPECT_LT(run.Summary.Pages, 1000u);
  EXPECT_EQ(run.Pages.size(), run.Summary.Pages);
}

// A stop does not wait for the requests the host's pace holds back.
TEST(CrawlTest, StopDoesNotWaitForThePace) {
  TSite site;
  TCrawlSettings settings;
  settings.MaxDepth = 1000000;
  settings.Robots = false;
  THostLimits limits;
  limits.MinIntervalMs = 20000;
  TCrawl* running = nullptr;
  std::thread stopper([&] {
    while (site.Fetched().empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running->Stop();
  });
  const auto start = TClock::now();
  TCrawlRun run = Crawl(site, settings, {"http://a.test/list?page=1"}, &running, limits);
  stopper.join();
  EXPECT_LT(TClock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(run.Summary.Stopped);
  EXPECT_EQ(site.Fetched().size(), 1u);
}

}  // namespace
