// A crawl: from start URLs, every page in scope fetched once, breadth
// first per host, within the depth and page bounds, with robots.txt read
// once per origin before anything else there. The requests run on a
// THostScheduler, which keeps each host's limits on concurrency and pace;
// a link check that shares the scheduler shares those limits. Fetching is
// left to TCrawlFetcher; what is done with each page is left to the
// caller's handler.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "check/HostScheduler.h"
#include "crawl/CrawlBounds.h"
#include "crawl/CrawlFetcher.h"
#include "crawl/CrawlOrigin.h"
#include "crawl/CrawlScope.h"
#include "crawl/CrawlTarget.h"
#include "crawl/Frontier.h"

struct TCrawlSettings {
  TScopeMode Scope = TScopeMode::Origin;
  uint32_t MaxDepth = CrawlDefaultDepth;
  uint64_t MaxPages = CrawlDefaultMaxPages;
  bool Robots = true;
  // Pages of one origin handed to the scheduler at once: the scheduler's
  // per-host limit, so that the host has work for each of its slots and
  // the rest waits in the frontier.
  int HostMax = 2;
};

struct TCrawlSummary {
  uint64_t Pages = 0;  // fetched, whatever their answer
  uint64_t RobotsSkipped = 0;
  bool CutByDepth = false;
  bool CutByMaxPages = false;
  bool Stopped = false;  // Stop() ended it early
};

class TCrawl {
 public:
  // Called for every page fetched, one call at a time, on a worker thread;
  // each link tells whether it is a page of the crawl.
  using TPageHandler =
      std::function<void(const std::string& AUrl, uint32_t ADepth, const TPageFetch&)>;
  // Called for every page that robots.txt keeps us from, one at a time.
  using TSkipHandler = std::function<void(const std::string& AUrl)>;

  // AScheduler outlives the crawl's Run.
  TCrawl(TCrawlSettings ASettings, THostScheduler& AScheduler, TCrawlFetcherFactory AFetchers,
         TPageHandler AOnPage, TSkipHandler AOnRobotsSkip = nullptr);
  ~TCrawl();
  TCrawl(const TCrawl&) = delete;
  TCrawl& operator=(const TCrawl&) = delete;

  // Crawls from AStartUrls (serialised absolute http(s) URLs) until the
  // frontier is empty or Stop is called. Returns once none of the crawl's
  // requests is on the scheduler any more; after a Stop, once none runs:
  // those still queued (behind a host's pace, say) do nothing when they
  // come to run, also after the crawl is gone.
  TCrawlSummary Run(const std::vector<std::string>& AStartUrls);

  // Asks the crawl to end: no request starts any more; those running end
  // as their time limits allow. Only sets a flag, so a signal handler may
  // call it.
  void Stop() { FStopRequested.store(true); }

 private:
  void Feed(const std::string& AOrigin);
  void FeedFound();
  void SubmitRobots(const std::string& AOrigin, TCrawlOrigin& AState);
  void SubmitPage(const std::string& AOrigin, TCrawlOrigin& AState, TFrontierItem APage);
  void RunRobots(THostSlot& ASlot, const std::string& AOrigin);
  void RunPage(THostSlot& ASlot, const std::string& AOrigin, const TFrontierItem& APage);
  void Ended(const std::string& AOrigin);
  void SkipByRobots(const TFrontierItem& APage);
  struct TGate;
  TSchedulerTask Task(std::function<void(TCrawl&, THostSlot&)> AWork);
  bool Drained() const;
  std::optional<TCrawlTarget> InScopeTarget(const std::string& AUrl) const;
  bool Add(const TCrawlTarget& ATarget, uint32_t ADepth);
  TCrawlOrigin& OriginOf(const std::string& AOrigin);
  bool Stopping() const { return FStopRequested.load(); }

  TCrawlSettings FSettings;
  THostScheduler& FScheduler;
  TCrawlFetcherFactory FFetchers;
  TPageHandler FOnPage;
  TSkipHandler FOnRobotsSkip;
  std::atomic<bool> FStopRequested{false};
  // The crawl's tasks reach it through the gate, which it closes when it
  // goes.
  std::shared_ptr<TGate> FGate;
  std::atomic<int64_t> FRunning{0};  // tasks that have started and not ended

  std::mutex FLock;  // everything below
  std::condition_variable FChanged;
  std::unique_ptr<TFrontier> FFrontier;
  TCrawlBounds FBounds;
  std::vector<TCrawlScope> FScopes;
  std::map<std::string, TCrawlOrigin, std::less<>> FOrigins;
  int64_t FSubmitted = 0;           // on the scheduler, queued or running
  uint64_t FDropped = 0;            // taken, but not fetched after Stop
  std::vector<std::string> FFound;  // origins that got new pages, to feed
  TCrawlSummary FSummary;

  // Taken after FLock where both are held.
  std::mutex FHandlerLock;  // one handler call at a time, and FHandlerFailure
  std::exception_ptr FHandlerFailure;
};
