// The bounds that make every crawl end: how many links away from a start
// page it goes (--depth) and how many pages it fetches (--max-pages). A
// URL that one of them keeps out is remembered as a cut, so that the
// summary can say the crawl did not reach everything.
#pragma once

#include <cstdint>

enum class TCrawlCut { None, Depth, MaxPages };

class TCrawlBounds {
 public:
  TCrawlBounds(uint32_t AMaxDepth, uint64_t AMaxPages)
      : FMaxDepth(AMaxDepth), FMaxPages(AMaxPages) {}

  // For a URL not known yet, found ADepth links away from a start page
  // (0 for a start page): None when it is to be fetched, which counts it
  // as a page; else the bound that keeps it out, which is recorded. With
  // ACounts false (robots.txt keeps the crawl from the URL) only the
  // depth applies and nothing is counted.
  TCrawlCut Admit(uint32_t ADepth, bool ACounts = true);
  // A URL admitted as a page is not fetched after all (robots.txt came in
  // later and keeps the crawl from it): it no longer counts.
  void Release() {
    if (FPages > 0) --FPages;
  }

  uint64_t Pages() const { return FPages; }
  bool CutByDepth() const { return FCutByDepth; }
  bool CutByMaxPages() const { return FCutByMaxPages; }

 private:
  uint32_t FMaxDepth;
  uint64_t FMaxPages;
  uint64_t FPages = 0;
  bool FCutByDepth = false;
  bool FCutByMaxPages = false;
};

inline constexpr uint32_t CrawlDefaultDepth = 5;
inline constexpr uint64_t CrawlDefaultMaxPages = 10000;
