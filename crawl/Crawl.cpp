// The crawl's state lives under one lock: the frontier, the bounds and
// what it knows of each origin. Requests run on the scheduler's workers,
// fetching and the page handler outside the lock. Each origin gets its
// robots.txt first, then its pages in the order they were found, at most
// HostMax of them on the scheduler at once; each request that ends hands
// the next one of its origin to the scheduler. A crawl's requests go
// ahead of the other work of their host (the checks of a link check),
// since each page brings in more of it.

#include "crawl/Crawl.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <shared_mutex>

#include "check/LinkUrl.h"
#include "crawl/CrawlTarget.h"
#include "crawl/MemoryFrontier.h"

namespace {

// How often Run looks at the stop flag, which a signal handler sets
// without waking anyone.
constexpr auto StopPoll = std::chrono::milliseconds(100);

}  // namespace

struct TCrawl::TGate {
  std::shared_mutex Lock;  // shared while a task runs
  TCrawl* Crawl;
};

TCrawl::TCrawl(TCrawlSettings ASettings, THostScheduler& AScheduler, TCrawlFetcherFactory AFetchers,
               TPageHandler AOnPage, TSkipHandler AOnRobotsSkip)
    : FSettings(ASettings),
      FScheduler(AScheduler),
      FFetchers(std::move(AFetchers)),
      FOnPage(std::move(AOnPage)),
      FOnRobotsSkip(std::move(AOnRobotsSkip)),
      FGate(std::make_shared<TGate>()),
      FFrontier(std::make_unique<TMemoryFrontier>()),
      FBounds(ASettings.MaxDepth, ASettings.MaxPages) {
  FGate->Crawl = this;
}

TCrawl::~TCrawl() {
  std::unique_lock<std::shared_mutex> closing(FGate->Lock);
  FGate->Crawl = nullptr;
}

// A task that runs AWork on the crawl while it is there.
TSchedulerTask TCrawl::Task(std::function<void(TCrawl&, THostSlot&)> AWork) {
  return [gate = FGate, work = std::move(AWork)](THostSlot& ASlot) {
    std::shared_lock<std::shared_mutex> running(gate->Lock);
    if (gate->Crawl == nullptr) return;
    ++gate->Crawl->FRunning;
    work(*gate->Crawl, ASlot);
  };
}

bool TCrawl::Drained() const {
  return FSubmitted == 0 || (Stopping() && FRunning == 0);
}

TCrawlSummary TCrawl::Run(const std::vector<std::string>& AStartUrls) {
  std::unique_lock<std::mutex> lock(FLock);
  for (const std::string& url : AStartUrls) {
    if (auto target = TCrawlTarget::Of(url)) FScopes.emplace_back(FSettings.Scope, target->Parts());
  }
  for (const std::string& url : AStartUrls) {
    if (std::optional<TCrawlTarget> target = InScopeTarget(url)) Add(*target, 0);
  }
  FeedFound();
  while (!Drained())
    FChanged.wait_for(lock, StopPoll);

  if (FHandlerFailure) std::rethrow_exception(FHandlerFailure);
  FSummary.CutByDepth = FBounds.CutByDepth();
  FSummary.CutByMaxPages = FBounds.CutByMaxPages();
  FSummary.Stopped = Stopping() && (FFrontier->Waiting() > 0 || FDropped > 0 || FSubmitted > 0);
  return FSummary;
}

void TCrawl::FeedFound() {
  std::vector<std::string> found;
  found.swap(FFound);
  for (const std::string& origin : found)
    Feed(origin);
}

// Hands the origin's next requests to the scheduler while it has room.
void TCrawl::Feed(const std::string& AOrigin) {
  if (Stopping()) return;
  TCrawlOrigin& state = OriginOf(AOrigin);
  if (!state.Robots) {
    if (!state.RobotsAsked) SubmitRobots(AOrigin, state);
    return;
  }
  while (state.Submitted < std::max(1, FSettings.HostMax)) {
    std::optional<TFrontierItem> page = FFrontier->Next(AOrigin);
    if (!page) return;
    const bool counted = state.CountedBeforeRobots > 0;
    if (counted) --state.CountedBeforeRobots;
    std::optional<TCrawlTarget> target = TCrawlTarget::Of(page->Url);
    if (target && state.Robots->Allowed(target->PathAndQuery())) {
      SubmitPage(AOrigin, state, std::move(*page));
      continue;
    }
    // Only pages fetched count toward --max-pages.
    if (counted) FBounds.Release();
    SkipByRobots(*page);
  }
}

void TCrawl::SubmitRobots(const std::string& AOrigin, TCrawlOrigin& AState) {
  AState.RobotsAsked = true;
  ++AState.Submitted;
  ++FSubmitted;
  FScheduler.SubmitFirst(AState.HostKey, Task([AOrigin](TCrawl& ACrawl, THostSlot& ASlot) {
                           ACrawl.RunRobots(ASlot, AOrigin);
                         }));
}

void TCrawl::SubmitPage(const std::string& AOrigin, TCrawlOrigin& AState, TFrontierItem APage) {
  ++AState.Submitted;
  ++FSubmitted;
  FScheduler.SubmitFirst(AState.HostKey,
                         Task([AOrigin, page = std::move(APage)](TCrawl& ACrawl, THostSlot& ASlot) {
                           ACrawl.RunPage(ASlot, AOrigin, page);
                         }));
}

void TCrawl::RunRobots(THostSlot& ASlot, const std::string& AOrigin) {
  TRobotsFetch robots;
  if (!Stopping()) {
    try {
      robots = FFetchers(ASlot)->FetchRobots(AOrigin + "/robots.txt");
    } catch (const std::exception&) {
      robots = TRobotsFetch();  // no answer: the origin is closed to us
    }
  }
  std::lock_guard<std::mutex> lock(FLock);
  TCrawlOrigin& state = OriginOf(AOrigin);
  TRobotsRules rules = TRobotsRules::ForResponse(robots.Status, robots.Body);
  // A Crawl-delay holds back every request to the host, the checks too.
  if (rules.CrawlDelayMs() > 0) FScheduler.RaiseInterval(state.HostKey, int(rules.CrawlDelayMs()));
  state.Robots = std::move(rules);
  Ended(AOrigin);
}

void TCrawl::RunPage(THostSlot& ASlot, const std::string& AOrigin, const TFrontierItem& APage) {
  if (Stopping()) {
    std::lock_guard<std::mutex> lock(FLock);
    ++FDropped;
    FFrontier->Done(APage);
    Ended(AOrigin);
    return;
  }
  TPageFetch page;
  try {
    page = FFetchers(ASlot)->FetchPage(APage.Url);
  } catch (const std::exception& e) {
    page = TPageFetch();
    page.Error = e.what();
  }
  // Parsed outside the lock, which the other workers wait for.
  std::vector<std::optional<TCrawlTarget>> targets(page.Links.size());
  for (size_t i = 0; i < page.Links.size(); ++i) {
    if (!page.Links[i].Unparsed) targets[i] = InScopeTarget(page.Links[i].Url);
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    ++FSummary.Pages;
    for (size_t i = 0; i < page.Links.size(); ++i) {
      if (targets[i]) page.Links[i].Crawled = Add(*targets[i], APage.Depth + 1);
    }
    // The pages found start while the handler runs.
    FeedFound();
  }
  {
    std::lock_guard<std::mutex> handlerLock(FHandlerLock);
    try {
      FOnPage(APage.Url, APage.Depth, page);
    } catch (...) {
      // The handler could not go on (its output is gone): the crawl ends,
      // and Run raises the handler's exception.
      if (!FHandlerFailure) FHandlerFailure = std::current_exception();
      Stop();
    }
  }
  std::lock_guard<std::mutex> lock(FLock);
  FFrontier->Done(APage);
  Ended(AOrigin);
}

// A request of the origin has ended: the next one takes its place. Run
// may return as soon as the lock is let go, so nothing of the crawl is
// touched after.
void TCrawl::Ended(const std::string& AOrigin) {
  --OriginOf(AOrigin).Submitted;
  --FSubmitted;
  --FRunning;
  Feed(AOrigin);
  FeedFound();
  if (Drained()) FChanged.notify_all();
}

void TCrawl::SkipByRobots(const TFrontierItem& APage) {
  ++FSummary.RobotsSkipped;
  if (FOnRobotsSkip) {
    std::lock_guard<std::mutex> handlerLock(FHandlerLock);
    FOnRobotsSkip(APage.Url);
  }
  FFrontier->Done(APage);
}

// The scopes are set before the first request and read only after, so
// no lock is needed.
std::optional<TCrawlTarget> TCrawl::InScopeTarget(const std::string& AUrl) const {
  std::optional<TCrawlTarget> target = TCrawlTarget::Of(AUrl);
  if (!target) return std::nullopt;
  const TScopeUrl parts = target->Parts();
  const bool inScope =
      std::any_of(FScopes.begin(), FScopes.end(),
                  [&parts](const TCrawlScope& AScope) { return AScope.Contains(parts); });
  if (!inScope) return std::nullopt;
  return target;
}

// True when ATarget is a page of the crawl, now or from before (also one
// that robots.txt keeps the crawl from).
bool TCrawl::Add(const TCrawlTarget& ATarget, uint32_t ADepth) {
  if (FFrontier->Known(ATarget.Url())) return true;
  TCrawlOrigin& state = OriginOf(ATarget.Origin());
  const bool disallowed = state.Robots && !state.Robots->Allowed(ATarget.PathAndQuery());
  if (FBounds.Admit(ADepth, !disallowed) != TCrawlCut::None) return false;
  FFrontier->Add(ATarget.Origin(), ATarget.Url(), ADepth);
  if (!state.Robots) ++state.CountedBeforeRobots;
  if (FFound.empty() || FFound.back() != ATarget.Origin()) FFound.push_back(ATarget.Origin());
  return true;
}

TCrawlOrigin& TCrawl::OriginOf(const std::string& AOrigin) {
  auto origin = FOrigins.find(AOrigin);
  if (origin != FOrigins.end()) return origin->second;
  TCrawlOrigin& state = FOrigins[AOrigin];
  state.HostKey = HostKeyOf(AOrigin);
  if (!FSettings.Robots) {
    state.RobotsAsked = true;
    state.Robots = TRobotsRules::AllowAll();
  }
  return state;
}
