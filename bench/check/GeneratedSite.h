// The generated documentation site of the link checking and crawling
// benchmarks: pages of text with links of the kinds documentation pages
// have (relative links to other pages, some with fragments, images, a
// style sheet, a mail address); every fifth page links a page and an image
// that do not exist.
#pragma once

#include <string>

// What the crawl benchmark adds to the checking benchmark's site.
struct TGeneratedSite {
  int Pages = 300;
  // Links every page to the next one and shifts the other targets by one,
  // so that every page is reachable from the first.
  bool Chained = false;
  // Above 0: every seventh page links a page of "private/", which has as
  // many pages.
  int PrivatePages = 0;
};

std::string GeneratedPageName(int AIndex);
std::string MakeGeneratedPage(const TGeneratedSite& ASite, int AIndex);
