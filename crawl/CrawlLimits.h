// The crawler's named limits on what a site controls: how much of a
// robots.txt is read, how long one of its lines may be, and how long a
// Crawl-delay may hold a host back.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of a robots.txt that are parsed; the rest is ignored. RFC 9309
// asks for a limit of at least 500 KiB.
inline constexpr size_t RobotsMaxSize = 500 * 1024;

// A longer line of a robots.txt is skipped as a whole: cut short, a rule
// would mean something its author did not write.
inline constexpr size_t RobotsMaxLineLength = 16 * 1024;

// The longest Crawl-delay honoured, in milliseconds; a larger value is
// taken as this one, so that a site cannot stall a crawl without end.
inline constexpr uint32_t RobotsMaxCrawlDelayMs = 60 * 1000;
