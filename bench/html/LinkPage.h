// A deterministic web page for the HTML link benchmarks: markup with about
// one link per 100 bytes, mixed as real pages mix them (relative paths,
// absolute and scheme-relative URLs, character references in queries,
// srcset candidates, a <base href> near the top), plus scripts, styles,
// comments and text that hold no links.
#pragma once

#include <cstddef>
#include <string>

// At least AMinBytes long; the same bytes for the same size.
std::string MakeLinkPage(size_t AMinBytes);
