// The per-origin politeness state of a crawl.

#include "crawl/HostPace.h"

#include <algorithm>

bool THostPace::MayStart(TClock::time_point ANow, TClock::time_point& AWake) const {
  if (FActive >= FHostMax) return false;
  if (FNextStart && ANow < *FNextStart) {
    AWake = std::min(AWake, *FNextStart);
    return false;
  }
  return true;
}

void THostPace::Started(TClock::time_point ANow) {
  ++FActive;
  if (FGapMs > 0) FNextStart = ANow + std::chrono::milliseconds(FGapMs);
}

void THostPace::SetRobots(TRobotsRules ARules) {
  // A Crawl-delay is a floor under our own gap, never a reason to go faster.
  FGapMs = std::max(FGapMs, ARules.CrawlDelayMs());
  FRobots = std::move(ARules);
}
