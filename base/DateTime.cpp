#include "base/DateTime.h"

#include <cmath>
#include <ctime>

#include "base/Exception.h"

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kUnixEpochDays = 25569;

// Day numbers relative to 1970-01-01 in the proleptic Gregorian calendar
// (valid for any year that fits; no table, no loop).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// Splits a date-time into its day number and the time of day in whole
// milliseconds. The integral part is the day and the magnitude of the
// fraction the time, also for dates before 1899-12-30 (-1.25 is
// 1899-12-29 06:00). A time that rounds up to midnight moves to the
// next day.
struct DayAndTime {
  int64_t day;
  int64_t msec;
};

DayAndTime Split(TDateTime AValue) {
  // Far beyond year 9999 either way, yet small enough for exact integers.
  constexpr double kLimit = 1e11;
  if (!std::isfinite(AValue) || std::fabs(AValue) > kLimit) {
    throw EConvertError("Invalid argument to date decode");
  }
  double whole = std::trunc(AValue);
  DayAndTime result{int64_t(whole), std::llround(std::fabs(AValue - whole) * double(MSecsPerDay))};
  if (result.msec >= MSecsPerDay) {
    result.msec -= MSecsPerDay;
    result.day += 1;
  }
  return result;
}

}  // namespace

bool IsLeapYear(int AYear) {
  return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

int DaysInMonth(int AYear, int AMonth) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (AMonth < 1 || AMonth > 12) return 0;
  return kDays[AMonth - 1] + (AMonth == 2 && IsLeapYear(AYear) ? 1 : 0);
}

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& ADate) {
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12) return false;
  if (ADay < 1 || ADay > DaysInMonth(AYear, AMonth)) return false;
  ADate = TDateTime(DaysFromCivil(AYear, AMonth, ADay) + kUnixEpochDays);
  return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
  TDateTime result = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, result)) {
    throw EConvertError("Invalid argument to date encode");
  }
  return result;
}

bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& ATime) {
  if (AHour < 0 || AHour > 23 || AMin < 0 || AMin > 59 || ASec < 0 || ASec > 59 || AMSec < 0 ||
      AMSec > 999) {
    return false;
  }
  int64_t msec = ((int64_t(AHour) * 60 + AMin) * 60 + ASec) * 1000 + AMSec;
  ATime = double(msec) / double(MSecsPerDay);
  return true;
}

TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec) {
  TDateTime result = 0;
  if (!TryEncodeTime(AHour, AMin, ASec, AMSec, result)) {
    throw EConvertError("Invalid argument to time encode");
  }
  return result;
}

void DecodeDate(TDateTime ADate, int& AYear, int& AMonth, int& ADay) {
  int64_t year = 0;
  CivilFromDays(Split(ADate).day - kUnixEpochDays, year, AMonth, ADay);
  AYear = int(year);
}

void DecodeTime(TDateTime ATime, int& AHour, int& AMin, int& ASec, int& AMSec) {
  int64_t msec = Split(ATime).msec;
  AMSec = int(msec % 1000);
  msec /= 1000;
  ASec = int(msec % 60);
  msec /= 60;
  AMin = int(msec % 60);
  AHour = int(msec / 60);
}

// 1899-12-30, day 0, was a Saturday.
int DayOfWeek(TDateTime ADate) {
  int64_t fromSunday = (Split(ADate).day + 6) % 7;
  if (fromSunday < 0) fromSunday += 7;
  return int(fromSunday) + 1;
}

TDateTime Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  int64_t seconds = int64_t(now.tv_sec) + local.tm_gmtoff;
  int64_t day = seconds / 86400;
  int64_t secondOfDay = seconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    day -= 1;
  }
  int64_t msec = secondOfDay * 1000 + now.tv_nsec / 1000000;
  return TDateTime(day + kUnixEpochDays) + double(msec) / double(MSecsPerDay);
}
