/*
 * Parses comma-separated statuses and LOW-HIGH ranges into pairs, all or nothing, and answers
 * membership by scanning them.
 */
#include "check/StatusRanges.h"

#include <stdexcept>
#include <string>

namespace {

int ParseStatus(std::string_view AText) {
  if (AText.size() != 3 || AText.find_first_not_of("0123456789") != std::string_view::npos ||
      AText[0] == '0') {
    throw std::invalid_argument("not a status (100 to 999): '" + std::string(AText) + "'");
  }
  return std::stoi(std::string(AText));
}

}  // namespace

TStatusRanges TStatusRanges::Parse(std::string_view AText) {
  TStatusRanges result;
  while (true) {
    // An empty item throws, so both "" and "200," are refused.
    const size_t comma = AText.find(',');
    const std::string_view item = AText.substr(0, comma);
    const size_t dash = item.find('-');
    const int low = ParseStatus(item.substr(0, dash));
    // A lone status is the range 403-403. "200-299-300" throws, since "299-300" is not a status.
    const int high = dash == std::string_view::npos ? low : ParseStatus(item.substr(dash + 1));
    if (high < low) throw std::invalid_argument("an empty range: '" + std::string(item) + "'");
    result.FRanges.emplace_back(low, high);
    if (comma == std::string_view::npos) break;
    AText.remove_prefix(comma + 1);
  }
  return result;
}

// Overlapping or repeated ranges are kept as they are; the first range that holds AStatus answers.
bool TStatusRanges::Contains(int AStatus) const {
  for (const auto& [low, high] : FRanges) {
    if (AStatus >= low && AStatus <= high) return true;
  }
  return false;
}
