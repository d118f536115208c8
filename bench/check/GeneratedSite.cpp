/*
 * Builds one page of the benchmark site from its index and the site settings; every link target is
 * arithmetic on the index, so each run writes the same site.
 */
#include "bench/check/GeneratedSite.h"

std::string GeneratedPageName(int AIndex) {
  return "p" + std::to_string(AIndex) + ".html";
}

std::string MakeGeneratedPage(const TGeneratedSite& ASite, int AIndex) {
  std::string page = "<!DOCTYPE html>\n<html><head><title>Page " + std::to_string(AIndex) +
                     "</title><link rel=stylesheet href=\"style.css\"></head><body>\n";
  for (int k = 0; k < 15; ++k) {
    // Page 2, k 1, unchained: (14 + 13) % 300 = 27, so p27.html; k 0, 5 and 10 also get #s2.
    const int target = (AIndex * 7 + k * 13 + (ASite.Chained ? 1 : 0)) % ASite.Pages;
    page += "<p>Section " + std::to_string(k) + " of a page that says a few things. <a href=\"" +
            GeneratedPageName(target) + (k % 5 == 0 ? "#s2" : "") + "\">see page " +
            std::to_string(target) + "</a></p>\n";
  }
  if (ASite.Chained) {
    page += "<p><a href=\"" + GeneratedPageName((AIndex + 1) % ASite.Pages) + "\">next</a></p>\n";
  }
  for (int k = 0; k < 3; ++k)
    page += "<img src=\"img/" + std::to_string((AIndex + k * 17) % 50) + ".png\" alt=\"\">\n";
  page += "<p><a href=\"mailto:docs@example.org\">write to us</a></p>\n";
  if (AIndex % 5 == 0) {
    page += "<a href=\"missing/" + std::to_string(AIndex) + ".html\">gone</a>\n";
    // AIndex % 20 on multiples of 5 gives only 0, 5, 10 or 15, so just four missing images exist,
    // none5.png shared by pages 5, 25, 45 and more.
    page += "<img src=\"img/none" + std::to_string(AIndex % 20) + ".png\">\n";
  }
  if (ASite.PrivatePages > 0 && AIndex % 7 == 0) {
    page +=
        "<a href=\"private/" + std::to_string(AIndex % ASite.PrivatePages) + ".html\">staff</a>\n";
  }
  return page + "</body></html>\n";
}
