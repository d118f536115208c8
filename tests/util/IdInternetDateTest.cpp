/*
 * Tests parsing, formatting and time-zone conversion of HTTP and mail date texts, with TDateTime
 * values counted in days. Each block sets TZ through ScopedTimeZone, so LocalUtcOffset and the
 * local conversions see a known zone and the old zone comes back afterwards. Offsets are fractions
 * of a day, so one hour is kHour and errors are compared within kEpsilon.
 */
#include "util/IdInternetDate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "util/IdGlobal.h"

namespace {

// Switches the process's time zone for one test and restores it after.
// POSIX zone rules are used so that no zone database is needed.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The old value is copied before setenv, because the pointer from getenv can be invalidated by
    // a later change. tzset makes the C library re-read TZ after each change.
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (FOld) {
      setenv("TZ", FOld->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was unset, so the destructor unsets it instead of leaving a value behind.
  std::optional<std::string> FOld;
};

constexpr const char* kUtc = "UTC0";
// POSIX offsets count west as positive, so "JST-9" is nine hours east of UTC and "IST-5:30" is
// five and a half hours east.
constexpr const char* kTokyo = "JST-9";
// New York's rules, and the same zone with daylight saving all year round.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kNewYorkSummer = "EST5EDT,0/0,J365/25";
constexpr const char* kIndia = "IST-5:30";

// A date encodes whole days and a time encodes the fraction of a day, so At(1994, 11, 6, 12) is
// the day value plus 0.5.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
}

constexpr double kHour = 1.0 / 24;
constexpr double kEpsilon = 1e-9;

TEST(InternetDateTest, NameIndexes) {
  // Only three-letter names match, ignoring case, with Sunday as 1 and Saturday as 7; months start
  // at January as 1. A full name or unknown text gives 0.
  EXPECT_EQ(DayNameIndex("Sun"), 1);
  EXPECT_EQ(DayNameIndex("sat"), 7);
  EXPECT_EQ(DayNameIndex("Sunday"), 0);
  EXPECT_EQ(DayNameIndex(""), 0);
  EXPECT_EQ(MonthNameIndex("nOv"), 11);
  EXPECT_EQ(MonthNameIndex("November"), 0);
  EXPECT_EQ(MonthNameIndex("Foo"), 0);
}

TEST(InternetDateTest, ParseForms) {
  struct Case {
    const char* text;
    TDateTime expected;
    const char* rest;
  };
  // The RFC 1123, RFC 850 and asctime forms all parse. The zone is not applied; it is left in the
  // text. Blanks around the text are trimmed. Two-digit years 04 and 79 land in the 2000s, while
  // 85 lands in the 1900s.
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", At(1994, 11, 6, 8, 49, 37), "GMT"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", At(1994, 11, 6, 8, 49, 37), "GMT"},
      {"Sun Nov  6 08:49:37 1994", At(1994, 11, 6, 8, 49, 37), ""},
      {"  Mon,12 Jan 2004 10:11:12 +0100  ", At(2004, 1, 12, 10, 11, 12), "+0100"},
      {"06 Nov 1994 08:49:37 GMT", At(1994, 11, 6, 8, 49, 37), "GMT"},
      {"Sun, 06 Nov 1994", At(1994, 11, 6), ""},
      {"12 Jan 04", At(2004, 1, 12), ""},
      {"12 Jan 85", At(1985, 1, 12), ""},
      {"12 Jan 79", At(2079, 1, 12), ""},
      {"Thu, 01-Jan-1970 00:00:01 GMT", At(1970, 1, 1, 0, 0, 1), "GMT"},
      {"Fri, 31 Dec 9999 23:59:59 GMT", At(9999, 12, 31, 23, 59, 59), "GMT"},
      {"xx Jan 2004", At(2004, 1, 1), ""},                // a non-integer day is day 1
      {"5 Jan 2004 1:2:x", At(2004, 1, 5, 1, 2, 0), ""},  // so are missing time parts
      // A year of 1900 is read again from the rest, which loses the time.
      {"01 Jan 1900 10:00:00 GMT", At(1900, 1, 1), "1900"},
      // An out-of-range year counts as 1900 too.
      {"1 Jan 99999999999", At(1900, 1, 1), "99999999999"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_DOUBLE_EQ(ParseInternetDate(text), c.expected) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(InternetDateTest, FailuresGiveZero) {
  // Dates or times out of range, an unknown month, a day name alone and non-text bytes all yield
  // 0.
  const char* texts[] = {
      "",
      "   ",
      "31 Feb 2004",
      "12 Foo 2004",
      "Sun, 06 Nov 1994 24:00:00 GMT",
      "Sun, 06 Nov 1994 08:60:00 GMT",
      "Sun, 06 Nov 1994 08:00:60 GMT",
      "Sun,",
      "Sun",
      "Sun, ",
      "garbage",
      "-",
      "1-",
      "32 Jan 2004",
      "0 Jan 2004",
      "\x01\x02\xff",
  };
  for (const char* t : texts) {
    std::string text = t;
    EXPECT_EQ(ParseInternetDate(text), 0) << t;
  }
}

TEST(InternetDateTest, TextToUtcOffset) {
  struct Case {
    const char* text;
    double hours;
  };
  // Only a sign followed by four digits counts, with hours up to 23 and minutes up to 59. "-0530"
  // is -5.5 hours, and "+2359" is 23 + 59/60 hours. Zone names, "Z", short or malformed forms all
  // give 0. Leading blanks are skipped and text after the digits is ignored.
  const Case cases[] = {
      {"+0100", 1}, {"-0530", -5.5},  {"+0000", 0},     {"+2359", 23 + 59.0 / 60},
      {"+2500", 0}, {"+0960", 0},     {"GMT", 0},       {"EST", 0},
      {"Z", 0},     {"", 0},          {"+09", 0},       {"+-100", 0},
      {"+ 100", 0}, {" -0800 x", -8}, {"+0100junk", 1}, {"+", 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TextToUtcOffset(c.text), c.hours * kHour, kEpsilon) << c.text;
  }
}

TEST(InternetDateTest, UtcOffsetToText) {
  // The flag chooses "GMT" for a zero offset. Fractions of an hour become minutes, so 5.75 hours
  // prints as +0545.
  EXPECT_EQ(UtcOffsetToText(0, true), "GMT");
  EXPECT_EQ(UtcOffsetToText(0, false), "+0000");
  EXPECT_EQ(UtcOffsetToText(9 * kHour, true), "+0900");
  EXPECT_EQ(UtcOffsetToText(-5 * kHour, false), "-0500");
  EXPECT_EQ(UtcOffsetToText(-5.5 * kHour, false), "-0530");
  EXPECT_EQ(UtcOffsetToText(5.75 * kHour, false), "+0545");
}

TEST(InternetDateTest, LocalUtcOffsetFollowsTheZone) {
  {
    ScopedTimeZone zone(kUtc);
    EXPECT_EQ(LocalUtcOffset(), 0);
  }
  {
    ScopedTimeZone zone(kTokyo);
    EXPECT_NEAR(LocalUtcOffset(), 9 * kHour, kEpsilon);
  }
  {
    ScopedTimeZone zone(kIndia);
    EXPECT_NEAR(LocalUtcOffset(), 5.5 * kHour, kEpsilon);
  }
  {
    // Daylight saving starts at day 0 and ends after the last day of the year, so New York is at
    // UTC-4 all year.
    ScopedTimeZone zone(kNewYorkSummer);
    EXPECT_NEAR(LocalUtcOffset(), -4 * kHour, kEpsilon);
  }
  {
    // Standard or daylight time, whichever holds today.
    ScopedTimeZone zone(kNewYork);
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    EXPECT_NEAR(LocalUtcOffset(), (local.tm_isdst > 0 ? -4 : -5) * kHour, kEpsilon);
  }
}

TEST(InternetDateTest, InternetDateToLocal) {
  {
    ScopedTimeZone zone(kUtc);
    // The text's offset is removed and the local one added: 10:11:12 +0100 is 09:11:12 UTC, which
    // is also UTC local time.
    EXPECT_NEAR(InternetDateToLocal("Mon,12 Jan 2004 10:11:12 +0100"), At(2004, 1, 12, 9, 11, 12),
                kEpsilon);
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT"), At(1994, 11, 6, 8, 49, 37),
                kEpsilon);
  }
  {
    ScopedTimeZone zone(kTokyo);
    EXPECT_NEAR(InternetDateToLocal("Mon,12 Jan 2004 10:11:12 +0100"), At(2004, 1, 12, 18, 11, 12),
                kEpsilon);
    // 08:49:37 at -0530 is 14:19:37 UTC, and Tokyo's +9 hours makes it 23:19:37.
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 -0530"), At(1994, 11, 6, 23, 19, 37),
                kEpsilon);
    // Text that does not parse yields the local offset itself.
    EXPECT_NEAR(InternetDateToLocal("not a date"), 9 * kHour, kEpsilon);
  }
  {
    ScopedTimeZone zone(kNewYorkSummer);
    // The asctime form has no zone, so it is taken as UTC and shifted by -4 hours to 04:49:37.
    EXPECT_NEAR(InternetDateToLocal("Sun Nov  6 08:49:37 1994"), At(1994, 11, 6, 4, 49, 37),
                kEpsilon);
  }
}

TEST(InternetDateTest, FormatInternetDate) {
  const TDateTime value = At(1994, 11, 6, 8, 5, 9);
  {
    ScopedTimeZone zone(kTokyo);
    // The value is printed unshifted, with the local offset appended and the day not padded.
    // Tokyo's offset is not zero, so the flag has no effect here.
    EXPECT_EQ(FormatInternetDate(value, false), "Sun, 6 Nov 1994 08:05:09 +0900");
    EXPECT_EQ(FormatInternetDate(value, true), "Sun, 6 Nov 1994 08:05:09 +0900");
    // The GMT form pads the day to two digits and adds "GMT" without shifting the time.
    EXPECT_EQ(FormatInternetDateGmt(value), "Sun, 06 Nov 1994 08:05:09 GMT");
  }
  {
    ScopedTimeZone zone(kUtc);
    EXPECT_EQ(FormatInternetDate(value, true), "Sun, 6 Nov 1994 08:05:09 GMT");
    EXPECT_EQ(FormatInternetDate(value, false), "Sun, 6 Nov 1994 08:05:09 +0000");
    EXPECT_EQ(FormatInternetDate(At(2004, 1, 12, 23, 59, 59), false),
              "Mon, 12 Jan 2004 23:59:59 +0000");
  }
  {
    ScopedTimeZone zone(kNewYorkSummer);
    EXPECT_EQ(FormatInternetDate(value, true), "Sun, 6 Nov 1994 08:05:09 -0400");
  }
  // The year is padded to four digits, and 29 February is valid because 804 is a leap year.
  EXPECT_EQ(FormatInternetDateGmt(At(804, 2, 29, 0, 0, 0)), "Sun, 29 Feb 0804 00:00:00 GMT");
}

TEST(InternetDateTest, FormattedDatesParseBack) {
  ScopedTimeZone zone(kTokyo);
  const TDateTime values[] = {At(1994, 11, 6, 8, 5, 9), At(2038, 1, 19, 3, 14, 8),
                              At(2000, 2, 29, 23, 59, 59)};
  for (TDateTime value : values) {
    std::string text = FormatInternetDateGmt(value);
    EXPECT_DOUBLE_EQ(ParseInternetDate(text), value);
    // After parsing, only the zone word remains in the text.
    EXPECT_EQ(text, "GMT");
    // The text carries +0900 and Tokyo adds nine hours back, so the round trip returns the
    // original value.
    EXPECT_NEAR(InternetDateToLocal(FormatInternetDate(value, false)), value, kEpsilon);
  }
}

}  // namespace
