// The candidate URLs of a srcset attribute, by the HTML standard's
// algorithm for parsing a srcset attribute: a candidate whose descriptors
// are invalid is dropped, as a browser drops it.
#pragma once

#include <string_view>
#include <vector>

// Appends the URL of each valid candidate of AValue, in order, to AUrls
// (views into AValue).
void ParseSrcsetUrls(std::string_view AValue, std::vector<std::string_view>& AUrls);
