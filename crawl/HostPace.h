// Politeness towards one origin of a crawl: how many requests to it run,
// when the next one may start, and what its robots.txt allows.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "crawl/RobotsRules.h"

class THostPace {
 public:
  using TClock = std::chrono::steady_clock;

  // AHostMax requests at once; at least AGapMs between two starts (the
  // larger of --delay and the rate's interval; a Crawl-delay raises it).
  THostPace(int AHostMax, uint32_t AGapMs) : FHostMax(AHostMax), FGapMs(AGapMs) {}

  // True when a request may start at ANow; else AWake is lowered to when
  // it might, if that depends on time alone.
  bool MayStart(TClock::time_point ANow, TClock::time_point& AWake) const;
  void Started(TClock::time_point ANow);
  void Finished() { --FActive; }

  bool RobotsWanted() const { return !FRobotsAsked; }
  void RobotsAsked() { FRobotsAsked = true; }
  // The rules once robots.txt is in (or all allowed without --no-robots).
  void SetRobots(TRobotsRules ARules);
  const std::optional<TRobotsRules>& Robots() const { return FRobots; }

 private:
  int FHostMax;
  uint32_t FGapMs;
  int FActive = 0;
  std::optional<TClock::time_point> FNextStart;
  bool FRobotsAsked = false;
  std::optional<TRobotsRules> FRobots;
};
