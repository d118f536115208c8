// Admission of a new URL against the depth and page bounds.

#include "crawl/CrawlBounds.h"

TCrawlCut TCrawlBounds::Admit(uint32_t ADepth, bool ACounts) {
  if (ADepth > FMaxDepth) {
    FCutByDepth = true;
    return TCrawlCut::Depth;
  }
  if (!ACounts) return TCrawlCut::None;
  if (FPages >= FMaxPages) {
    FCutByMaxPages = true;
    return TCrawlCut::MaxPages;
  }
  ++FPages;
  return TCrawlCut::None;
}
