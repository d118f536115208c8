// What a crawl knows of one origin: its robots.txt, and how many of its
// requests the crawl has handed to the scheduler. The scheduler keeps the
// host's limits (requests at once, the interval between starts) for the
// crawl and everything else that goes to the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "crawl/RobotsRules.h"

struct TCrawlOrigin {
  std::string HostKey;  // the scheduler's key of the origin's host
  bool RobotsAsked = false;
  // The rules once robots.txt is in (or all allowed without robots.txt).
  std::optional<TRobotsRules> Robots;
  int Submitted = 0;  // requests on the scheduler, queued or running
  // Pages queued before the rules were in: counted as pages when they
  // were found. The queue is oldest first, so they are the next ones
  // taken from it.
  uint64_t CountedBeforeRobots = 0;
};
