#include "check/RetryAfter.h"

#include <string>

#include "util/IdInternetDate.h"

namespace {

// Days from 1899-12-30 (TDateTime's day 0) to 1970-01-01.
constexpr double UnixEpochDay = 25569.0;
// More than a day of delay-seconds is as good as "never" for a checker;
// the digits are capped so that the number cannot overflow.
constexpr size_t MaxSecondsDigits = 9;

std::string_view Trimmed(std::string_view AText) {
  const size_t first = AText.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = AText.find_last_not_of(" \t");
  return AText.substr(first, last - first + 1);
}

}  // namespace

std::optional<int64_t> RetryAfterMs(std::string_view AValue,
                                    std::chrono::system_clock::time_point ANow) {
  const std::string_view value = Trimmed(AValue);
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    if (value.size() > MaxSecondsDigits) return int64_t(999999999) * 1000;
    return int64_t(std::stoll(std::string(value))) * 1000;
  }
  std::string text(value);
  const TDateTime date = ParseInternetDate(text);
  if (date == 0) return std::nullopt;
  // HTTP dates are in GMT; an offset written instead is honoured.
  const TDateTime utc = date - (Trimmed(text).size() >= 5 ? TextToUtcOffset(Trimmed(text)) : 0);
  const double nowMs = double(
      std::chrono::duration_cast<std::chrono::milliseconds>(ANow.time_since_epoch()).count());
  const double dateMs = (utc - UnixEpochDay) * 86400000.0;
  return dateMs <= nowMs ? 0 : int64_t(dateMs - nowMs);
}
