#include "util/IdInternetDate.h"

#include <cmath>
#include <ctime>
#include <mutex>

#include "base/Convert.h"
#include "base/Format.h"
#include "util/IdGlobal.h"

namespace {

constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Day and month read in either order, the separator being "-" (RFC 850)
// or " ".
void ParseDayAndMonth(std::string& AText, int& ADay, int& AMonth) {
  const int dash = TextPos("-", AText);
  const std::string separator = dash > 1 && dash < TextPos(" ", AText) ? "-" : " ";
  std::string peek = AText;
  const bool monthFirst = MonthNameIndex(TakeToken(peek, separator, false)) != 0;
  auto readDay = [&] {
    ADay = StrToIntDef(TakeToken(AText, separator), 1);
    AText = TrimLeftText(AText);
  };
  auto readMonth = [&] {
    AMonth = MonthNameIndex(TakeToken(AText, separator));
    AText = TrimLeftText(AText);
  };
  if (monthFirst) {
    readMonth();
    readDay();
  } else {
    readDay();
    readMonth();
  }
}

// The year normally follows the month; in the asctime form it comes last,
// after the time, and the text is left holding the time instead.
int ParseYear(std::string& AText) {
  std::string token = TakeToken(AText, " ");
  int year = StrToIntDef(token, 1900);
  if (year == 1900) {
    year = StrToIntDef(AText, 1900);
    AText = token;
  }
  if (year < 80) {
    year += 2000;
  } else if (year <= 99) {
    year += 1900;
  }
  return year;
}

bool ParseTime(std::string& AText, TDateTime& ATime) {
  ATime = 0;
  if (TextPos(":", AText) == 0) return true;
  std::string token = TakeToken(AText, " ");
  int hours = StrToIntDef(TakeToken(token, ":"), 0);
  int minutes = StrToIntDef(TakeToken(token, ":"), 0);
  int seconds = StrToIntDef(TakeToken(token, " "), 0);
  return TryEncodeTime(hours, minutes, seconds, 0, ATime);
}

std::string TimeText(TDateTime AValue) {
  int hours = 0, minutes = 0, seconds = 0, msec = 0;
  DecodeTime(AValue, hours, minutes, seconds, msec);
  return Format("%.2d:%.2d:%.2d", hours, minutes, seconds);
}

}  // namespace

int DayNameIndex(std::string_view AText) {
  return IndexInTextArray(UpperCaseAscii(AText), {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"},
                          true) +
         1;
}

int MonthNameIndex(std::string_view AText) {
  return IndexInTextArray(
             UpperCaseAscii(AText),
             {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"},
             true) +
         1;
}

// Every failure yields 0 and leaves AText as far as it was consumed.
TDateTime ParseInternetDate(std::string& AText) {
  AText = TrimText(AText);
  if (AText.empty()) return 0;
  if (DayNameIndex(SubText(AText, 1, 3)) != 0) {
    // "Sun,06 Nov" is read as "Sun, 06 Nov".
    if (AText.size() >= 4 && AText[3] == ',' && (AText.size() < 5 || AText[4] != ' ')) {
      AText = AText.substr(0, 4) + " " + AText.substr(4);
    }
    TakeToken(AText, " ");
    AText = TrimLeftText(AText);
  }
  int day = 0;
  int month = 0;
  ParseDayAndMonth(AText, day, month);
  int year = ParseYear(AText);
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) return 0;
  TDateTime time = 0;
  if (!ParseTime(AText, time)) return 0;
  AText = TrimLeftText(AText);
  return date + time;
}

TDateTime TextToUtcOffset(std::string_view AText) {
  std::string text = SubText(TrimText(AText), 1, 5);
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return 0;
  int32_t hours = 0;
  int32_t minutes = 0;
  TDateTime offset = 0;
  if (!TryStrToInt(SubText(text, 2, 2), hours) || !TryStrToInt(SubText(text, 4, 2), minutes) ||
      !TryEncodeTime(hours, minutes, 0, 0, offset)) {
    return 0;
  }
  return text[0] == '-' ? -offset : offset;
}

std::string UtcOffsetToText(TDateTime AOffset, bool AGmtAllowed) {
  if (AOffset == 0 && AGmtAllowed) return "GMT";
  int hours = 0, minutes = 0, seconds = 0, msec = 0;
  DecodeTime(std::fabs(AOffset), hours, minutes, seconds, msec);
  std::string text = Format(" %0.2d%0.2d", hours, minutes);
  text[0] = AOffset < 0 ? '-' : '+';
  return text;
}

// The offset of local time from UTC now, as the C library's zone rules
// give it (tm_gmtoff already includes daylight saving when it applies).
// TZ is read again on every call so that a changed zone takes effect; the
// C library's own lock around that re-read is invisible to race checkers,
// so clients in several threads take this one as well.
TDateTime LocalUtcOffset() {
  static std::mutex zoneLock;
  time_t now = time(nullptr);
  tm local{};
  bool known = false;
  {
    std::lock_guard<std::mutex> hold(zoneLock);
    tzset();
    known = now != time_t(-1) && localtime_r(&now, &local) != nullptr;
  }
  if (!known || local.tm_isdst < 0) {
    throw EIdFailedToRetreiveTimeZoneInfo();
  }
  long minutes = local.tm_gmtoff / 60;
  long magnitude = minutes < 0 ? -minutes : minutes;
  TDateTime offset = 0;
  if (!TryEncodeTime(int(magnitude / 60), int(magnitude % 60), 0, 0, offset)) {
    throw EIdFailedToRetreiveTimeZoneInfo();
  }
  return minutes < 0 ? -offset : offset;
}

TDateTime InternetDateToLocal(std::string_view AText) {
  return InternetDateToLocal(AText, LocalUtcOffset());
}

TDateTime InternetDateToLocal(std::string_view AText, TDateTime ALocalOffset) {
  std::string text(AText);
  TDateTime date = ParseInternetDate(text);
  TDateTime zone = text.size() >= 5 ? TextToUtcOffset(text) : 0;
  return date - zone + ALocalOffset;
}

std::string FormatInternetDate(TDateTime AValue, bool AGmtAllowed) {
  int year = 0, month = 0, day = 0;
  DecodeDate(AValue, year, month, day);
  return Format("%s, %d %s %d %s %s", kDayNames[DayOfWeek(AValue) - 1], day, kMonthNames[month - 1],
                year, TimeText(AValue), UtcOffsetToText(LocalUtcOffset(), AGmtAllowed));
}

std::string FormatInternetDateGmt(TDateTime AValue) {
  int year = 0, month = 0, day = 0;
  DecodeDate(AValue, year, month, day);
  return Format("%s, %.2d %s %.4d %s %s", kDayNames[DayOfWeek(AValue) - 1], day,
                kMonthNames[month - 1], year, TimeText(AValue), "GMT");
}
