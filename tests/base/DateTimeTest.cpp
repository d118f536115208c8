/*
 * Tests the date arithmetic, in which a TDateTime is a double. Its whole part counts days from
 * 1899-12-30 (day 0) and its fraction is the time of day. The Try forms return false for
 * out-of-range fields, while the strict forms raise EConvertError with fixed messages. Decoding
 * rounds to the millisecond, reads negative values with the time counted forward from the day, and
 * raises on NaN, infinity or huge values.
 */
#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Exception.h"
#include "tests/support/ExpectError.h"

namespace {

TEST(DateTimeTest, EncodeKnownDates) {
  struct Case {
    int year, month, day;
    double value;
  };
  // Day 0 is 1899-12-30 and 1970-01-01 is day 25569; years 1 and 9999 give -693593 and 2958465,
  // the ends of the range.
  const Case cases[] = {
      {1899, 12, 30, 0},    {1899, 12, 31, 1},   {1900, 1, 1, 2},
      {1899, 12, 29, -1},   {1970, 1, 1, 25569}, {2000, 2, 29, 36585},
      {1994, 11, 6, 34644}, {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    // Exact equality is fine here because whole day counts are exact in a double.
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value) << c.year << "-" << c.month;
    int y = 0, m = 0, d = 0;
    DecodeDate(c.value, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

TEST(DateTimeTest, ImpossibleDatesAndTimes) {
  TDateTime value = 0;
  EXPECT_FALSE(TryEncodeDate(2004, 2, 30, value));
  // 1900 is not a leap year under the century rule, but 2000 is.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, value));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, value));
  EXPECT_FALSE(TryEncodeDate(2004, 0, 1, value));
  EXPECT_FALSE(TryEncodeDate(2004, 13, 1, value));
  // Only years 1 to 9999 are accepted.
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, value));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, value));
  // Each time field is tried one past its largest value, and the hour also at -1.
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, value));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, value));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, value));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, value));
  EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, value));
  ExpectError<EConvertError>([&] { EncodeDate(2004, 2, 30); }, "Invalid argument to date encode");
  ExpectError<EConvertError>([&] { EncodeTime(25, 0, 0, 0); }, "Invalid argument to time encode");
}

TEST(DateTimeTest, DecodeTimeRoundsToTheMillisecond) {
  TDateTime value = EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 0);
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(value, h, m, s, ms);
  // Packing the time as h * 10000 + m * 100 + s turns 08:49:37 into 84937, so one comparison
  // checks all three fields.
  EXPECT_EQ(h * 10000 + m * 100 + s, 84937);
  EXPECT_EQ(ms, 0);
  // Just before midnight rounds up into the next day.
  TDateTime late = EncodeDate(2004, 2, 28) + (double(MSecsPerDay) - 0.2) / double(MSecsPerDay);
  DecodeTime(late, h, m, s, ms);
  EXPECT_EQ(h + m + s + ms, 0);
  int y = 0, mo = 0, d = 0;
  DecodeDate(late, y, mo, d);
  EXPECT_EQ(d, 29);
}

TEST(DateTimeTest, NegativeValuesCountTimeForwardFromTheDay) {
  // -1.25 is 1899-12-29 06:00.
  int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // For -1.25 the day is -1 (1899-12-29) and the fraction 0.25 counts forward from it, giving
  // 06:00 rather than 18:00.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, mi, s, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(DayOfWeek(-1.25), 6);  // Friday
}

TEST(DateTimeTest, DayOfWeek) {
  // Day 0 is a Saturday, numbered 7, so the count runs from 1 for Sunday.
  EXPECT_EQ(DayOfWeek(0), 7);                              // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(1994, 11, 6) + 0.5), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2004, 1, 12)), 2);        // Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);            // Monday
}

TEST(DateTimeTest, NonFiniteValuesRaiseInsteadOfOverflowing) {
  int y = 0, m = 0, d = 0;
  EXPECT_THROW(DecodeDate(std::numeric_limits<double>::quiet_NaN(), y, m, d), EConvertError);
  EXPECT_THROW(DecodeDate(std::numeric_limits<double>::infinity(), y, m, d), EConvertError);
  // 1e300 is finite but far beyond any day count, and it raises too.
  EXPECT_THROW(DayOfWeek(1e300), EConvertError);
}

TEST(DateTimeTest, NowIsLocalTime) {
  TDateTime now = Now();
  // The bounds are loose and only check that the clock gives a plausible date.
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_LT(now, EncodeDate(2200, 1, 1));
}

TEST(DateTimeTest, LeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2004));
  EXPECT_EQ(DaysInMonth(2004, 2), 29);
  EXPECT_EQ(DaysInMonth(2003, 2), 28);
  EXPECT_EQ(DaysInMonth(2003, 12), 31);
}

}  // namespace
