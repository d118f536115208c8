// Deterministic corpora for the link scan benchmarks.
#pragma once

#include <cstddef>
#include <string>

// Web pages: markup, scripts, styles, text and a link every few hundred
// bytes (most http, some https and relative), at least minBytes long.
std::string MakeHtmlCorpus(size_t minBytes);

// Plain prose with a link every few tens of kilobytes.
std::string MakeTextCorpus(size_t minBytes);
