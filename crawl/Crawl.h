// A crawl: from start URLs, every page in scope fetched once, breadth
// first per host, within the depth and page bounds, with robots.txt read
// once per origin before anything else there, and per-host limits on
// concurrency and pace. Fetching is left to TCrawlFetcher (one per worker
// thread); what is done with each page is left to the caller's handler.
#pragma once

#include <atomic>
#include <chrono>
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

#include "crawl/CrawlBounds.h"
#include "crawl/CrawlFetcher.h"
#include "crawl/CrawlScope.h"
#include "crawl/Frontier.h"
#include "crawl/HostPace.h"

struct TCrawlSettings {
  TScopeMode Scope = TScopeMode::Origin;
  uint32_t MaxDepth = CrawlDefaultDepth;
  uint64_t MaxPages = CrawlDefaultMaxPages;
  bool Robots = true;
  int ParallelMax = 8;   // requests at once in total
  int HostMax = 2;       // requests at once to one origin
  uint32_t DelayMs = 0;  // between two requests to one origin
  double Rate = 0;       // requests per second to one origin; 0: no cap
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

  TCrawl(TCrawlSettings ASettings, TCrawlFetcherFactory AFetchers, TPageHandler AOnPage,
         TSkipHandler AOnRobotsSkip = nullptr);
  ~TCrawl();
  TCrawl(const TCrawl&) = delete;
  TCrawl& operator=(const TCrawl&) = delete;

  // Crawls from AStartUrls (serialised absolute http(s) URLs) until the
  // frontier is empty or Stop is called. Returns once no worker runs.
  TCrawlSummary Run(const std::vector<std::string>& AStartUrls);

  // Asks the crawl to end: no request starts any more; those running end
  // as their time limits allow. Only sets a flag, so a signal handler may
  // call it.
  void Stop() { FStopRequested.store(true); }

 private:
  struct TTask;

  void Work();
  std::optional<TTask> TakeTask(std::unique_lock<std::mutex>& ALock);
  std::optional<TTask> TaskForHost(const std::string& AOrigin, THostPace& APace,
                                   THostPace::TClock::time_point ANow,
                                   THostPace::TClock::time_point& AWake);
  void RunTask(TCrawlFetcher& AFetcher, TTask& ATask);
  bool Add(const std::string& AUrl, uint32_t ADepth);
  bool InScope(const TScopeUrl& AUrl) const;
  bool Finished() const;
  THostPace& PaceOf(const std::string& AOrigin);

  TCrawlSettings FSettings;
  TCrawlFetcherFactory FFetchers;
  TPageHandler FOnPage;
  TSkipHandler FOnRobotsSkip;
  std::atomic<bool> FStopRequested{false};

  std::mutex FLock;  // everything below
  std::condition_variable FChanged;
  std::unique_ptr<TFrontier> FFrontier;
  TCrawlBounds FBounds;
  std::vector<TCrawlScope> FScopes;
  std::map<std::string, THostPace, std::less<>> FHosts;
  int FRobotsRunning = 0;
  TCrawlSummary FSummary;

  // Taken after FLock where both are held.
  std::mutex FHandlerLock;  // one handler call at a time, and FHandlerFailure
  std::exception_ptr FHandlerFailure;
};
