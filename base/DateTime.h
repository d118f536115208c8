// TDateTime: days since 1899-12-30 00:00 as a double, the fraction being
// the time of day.
#pragma once

#include <cstdint>

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = 24 * 60 * 60;
constexpr int64_t MSecsPerDay = int64_t(SecsPerDay) * 1000;

bool IsLeapYear(int AYear);
int DaysInMonth(int AYear, int AMonth);

// Years 1..9999, months 1..12, days 1..DaysInMonth. The Try forms return
// false for an impossible date or time; the others raise EConvertError
// ("Invalid argument to date encode" / "Invalid argument to time encode").
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& ADate);
TDateTime EncodeDate(int AYear, int AMonth, int ADay);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999.
bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& ATime);
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec);

void DecodeDate(TDateTime ADate, int& AYear, int& AMonth, int& ADay);
// Rounds to the nearest millisecond first, so 08:49:37 does not come back
// as 08:49:36.999.
void DecodeTime(TDateTime ATime, int& AHour, int& AMin, int& ASec, int& AMSec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime ADate);

// The current local date and time.
TDateTime Now();
