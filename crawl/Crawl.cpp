// The crawl's workers share one lock around the frontier, the bounds and
// the hosts' pace; fetching and the page handler run outside it. A worker
// takes the next task of any origin that may start one now: its robots.txt
// first, then its pages in the order they were found. With nothing ready
// it sleeps until the earliest origin may start again, a task ends, or the
// stop flag's next poll.

#include "crawl/Crawl.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "crawl/CrawlTarget.h"
#include "crawl/MemoryFrontier.h"

namespace {

// How often a waiting worker looks at the stop flag, which a signal
// handler sets without waking anyone.
constexpr auto StopPoll = std::chrono::milliseconds(100);

}  // namespace

struct TCrawl::TTask {
  bool Robots = false;
  std::string Origin;
  TFrontierItem Page;
};

TCrawl::TCrawl(TCrawlSettings ASettings, TCrawlFetcherFactory AFetchers, TPageHandler AOnPage,
               TSkipHandler AOnRobotsSkip)
    : FSettings(ASettings),
      FFetchers(std::move(AFetchers)),
      FOnPage(std::move(AOnPage)),
      FOnRobotsSkip(std::move(AOnRobotsSkip)),
      FFrontier(std::make_unique<TMemoryFrontier>()),
      FBounds(ASettings.MaxDepth, ASettings.MaxPages) {}

TCrawl::~TCrawl() = default;

TCrawlSummary TCrawl::Run(const std::vector<std::string>& AStartUrls) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    for (const std::string& url : AStartUrls) {
      if (auto target = TCrawlTarget::Of(url))
        FScopes.emplace_back(FSettings.Scope, target->Parts());
    }
    for (const std::string& url : AStartUrls)
      Add(url, 0);
  }
  std::vector<std::thread> workers;
  for (int i = 0; i < std::max(1, FSettings.ParallelMax); ++i) {
    try {
      workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // the workers that did start share the work
    }
  }
  if (workers.empty()) Work();
  for (std::thread& worker : workers)
    worker.join();

  // The workers are gone: what they left is read without locks.
  if (FHandlerFailure) std::rethrow_exception(FHandlerFailure);
  FSummary.CutByDepth = FBounds.CutByDepth();
  FSummary.CutByMaxPages = FBounds.CutByMaxPages();
  FSummary.Stopped = FStopRequested.load() && !Finished();
  return FSummary;
}

void TCrawl::Work() {
  std::unique_ptr<TCrawlFetcher> fetcher = FFetchers();
  while (true) {
    std::optional<TTask> task;
    {
      std::unique_lock<std::mutex> lock(FLock);
      task = TakeTask(lock);
    }
    if (!task) break;
    RunTask(*fetcher, *task);
  }
  FChanged.notify_all();
}

bool TCrawl::Finished() const {
  return FFrontier->Waiting() == 0 && FFrontier->Taken() == 0 && FRobotsRunning == 0;
}

std::optional<TCrawl::TTask> TCrawl::TakeTask(std::unique_lock<std::mutex>& ALock) {
  while (!FStopRequested.load() && !Finished()) {
    auto now = THostPace::TClock::now();
    auto wake = now + StopPoll;
    for (const std::string& origin : FFrontier->WaitingHosts()) {
      if (auto task = TaskForHost(origin, PaceOf(origin), now, wake)) return task;
    }
    FChanged.wait_until(ALock, wake);
  }
  return std::nullopt;
}

std::optional<TCrawl::TTask> TCrawl::TaskForHost(const std::string& AOrigin, THostPace& APace,
                                                 THostPace::TClock::time_point ANow,
                                                 THostPace::TClock::time_point& AWake) {
  if (!APace.MayStart(ANow, AWake)) return std::nullopt;
  if (APace.RobotsWanted()) {
    APace.RobotsAsked();
    APace.Started(ANow);
    ++FRobotsRunning;
    return TTask{true, AOrigin, {}};
  }
  // Its robots.txt is on its way: nothing else goes to the origin before.
  if (!APace.Robots()) return std::nullopt;
  while (std::optional<TFrontierItem> page = FFrontier->Next(AOrigin)) {
    std::optional<TCrawlTarget> target = TCrawlTarget::Of(page->Url);
    if (target && APace.Robots()->Allowed(target->PathAndQuery())) {
      APace.Started(ANow);
      return TTask{false, AOrigin, std::move(*page)};
    }
    ++FSummary.RobotsSkipped;
    if (FOnRobotsSkip) {
      std::lock_guard<std::mutex> handlerLock(FHandlerLock);
      FOnRobotsSkip(page->Url);
    }
    FFrontier->Done(*page);
  }
  return std::nullopt;
}

void TCrawl::RunTask(TCrawlFetcher& AFetcher, TTask& ATask) {
  if (ATask.Robots) {
    TRobotsFetch robots;
    try {
      robots = AFetcher.FetchRobots(ATask.Origin + "/robots.txt");
    } catch (const std::exception&) {
      robots = TRobotsFetch();  // no answer: the origin is closed to us
    }
    std::lock_guard<std::mutex> lock(FLock);
    THostPace& pace = PaceOf(ATask.Origin);
    pace.Finished();
    pace.SetRobots(TRobotsRules::ForResponse(robots.Status, robots.Body));
    --FRobotsRunning;
    FChanged.notify_all();
    return;
  }
  TPageFetch page;
  try {
    page = AFetcher.FetchPage(ATask.Page.Url);
  } catch (const std::exception& e) {
    page = TPageFetch();
    page.Error = e.what();
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    PaceOf(ATask.Origin).Finished();
    ++FSummary.Pages;
    for (TCrawlLink& link : page.Links)
      link.Crawled = Add(link.Url, ATask.Page.Depth + 1);
  }
  {
    std::lock_guard<std::mutex> handlerLock(FHandlerLock);
    try {
      FOnPage(ATask.Page.Url, ATask.Page.Depth, page);
    } catch (...) {
      // The handler could not go on (its output is gone): the crawl ends,
      // and Run raises the handler's exception.
      if (!FHandlerFailure) FHandlerFailure = std::current_exception();
      Stop();
    }
  }
  std::lock_guard<std::mutex> lock(FLock);
  FFrontier->Done(ATask.Page);
  FChanged.notify_all();
}

// True when AUrl is a page of the crawl, now or from before.
bool TCrawl::Add(const std::string& AUrl, uint32_t ADepth) {
  std::optional<TCrawlTarget> target = TCrawlTarget::Of(AUrl);
  if (!target || !InScope(target->Parts())) return false;
  if (FFrontier->Known(target->Url())) return true;
  if (FBounds.Admit(ADepth) != TCrawlCut::None) return false;
  FFrontier->Add(target->Origin(), target->Url(), ADepth);
  return true;
}

bool TCrawl::InScope(const TScopeUrl& AUrl) const {
  return std::any_of(FScopes.begin(), FScopes.end(),
                     [&AUrl](const TCrawlScope& AScope) { return AScope.Contains(AUrl); });
}

THostPace& TCrawl::PaceOf(const std::string& AOrigin) {
  auto pace = FHosts.find(AOrigin);
  if (pace != FHosts.end()) return pace->second;
  uint32_t gapMs = FSettings.DelayMs;
  if (FSettings.Rate > 0) gapMs = std::max(gapMs, uint32_t(std::ceil(1000.0 / FSettings.Rate)));
  pace = FHosts.emplace(AOrigin, THostPace(std::max(1, FSettings.HostMax), gapMs)).first;
  if (!FSettings.Robots) {
    pace->second.RobotsAsked();
    pace->second.SetRobots(TRobotsRules::AllowAll());
  }
  return pace->second;
}
