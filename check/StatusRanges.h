// A list of HTTP statuses and ranges of them, as --accept-status takes it:
// "200-299,403".
#pragma once

#include <string_view>
#include <utility>
#include <vector>

class TStatusRanges {
 public:
  // Raises std::invalid_argument with a one-line reason when AText is not a
  // comma-separated list of statuses (100 to 999) and ranges LOW-HIGH.
  static TStatusRanges Parse(std::string_view AText);

  bool Contains(int AStatus) const;
  bool Empty() const { return FRanges.empty(); }

 private:
  std::vector<std::pair<int, int>> FRanges;
};
