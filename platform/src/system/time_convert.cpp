/*
 * Converts between Unix seconds, 64-bit FILETIME values and SYSTEMTIME fields, with integer
 * arithmetic throughout. Dates pass through day numbers relative to 1970-01-01: a FILETIME value
 * is split into days and milliseconds, and the day count is shifted from 1601 to 1970 before it
 * becomes a date. The way back validates the fields first, then runs the same steps in reverse.
 * Only the local offset depends on the host, through localtime_r.
 */
#include "time_convert.h"

namespace kx::sys {
namespace {

constexpr int64_t kDaysFrom1601To1970 = 134774;

}  // namespace

// Proleptic Gregorian calendar conversions on day numbers relative to 1970-01-01.
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  // Moves day zero to 0000-03-01, so the leap day falls at the end of a counted year. Day 0
  // becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which is 1 January 1970.
  days += 719468;
  // Division truncates toward zero, so a negative count is lowered first to get the floor. Without
  // that doe would be negative and wrap as unsigned.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2);
}

int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // January and February belong to the year that began the previous March, as in CivilFromDays.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

uint64_t UnixToFileTime(int64_t seconds, uint32_t hundred_ns) {
  const int64_t min_seconds = -static_cast<int64_t>(kFileTimeUnixEpoch / 10000000u);
  if (seconds < min_seconds) return 0;
  // The fraction is added unscaled, so it must stay below 10000000 to remain within the given
  // second.
  return static_cast<uint64_t>(seconds - min_seconds) * 10000000u + hundred_ns;
}

timespec FileTimeToUnix(uint64_t value) {
  timespec result{};
  // Both operands are signed before the subtraction, so value 0 gives -11644473600. The fraction
  // still counts forward from that second, also before 1970.
  const int64_t total = static_cast<int64_t>(value / 10000000u) - static_cast<int64_t>(kFileTimeUnixEpoch / 10000000u);
  result.tv_sec = static_cast<time_t>(total);
  result.tv_nsec = static_cast<long>((value % 10000000u) * 100u);
  return result;
}

void FileTimeValueToSystemTime(uint64_t value, SYSTEMTIME* out) {
  const uint64_t total_ms = value / 10000u;
  const uint64_t day_ms = 86400000u;
  const int64_t days_since_1601 = static_cast<int64_t>(total_ms / day_ms);
  uint64_t in_day = total_ms % day_ms;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days_since_1601 - kDaysFrom1601To1970, &year, &month, &day);
  out->wYear = static_cast<WORD>(year);
  out->wMonth = static_cast<WORD>(month);
  out->wDay = static_cast<WORD>(day);
  // Sunday is 0, so day 0 has to give 1.
  out->wDayOfWeek = static_cast<WORD>((days_since_1601 + 1) % 7);  // 1601-01-01 was a Monday
  out->wHour = static_cast<WORD>(in_day / 3600000u);
  in_day %= 3600000u;
  out->wMinute = static_cast<WORD>(in_day / 60000u);
  in_day %= 60000u;
  out->wSecond = static_cast<WORD>(in_day / 1000u);
  out->wMilliseconds = static_cast<WORD>(in_day % 1000u);
}

bool SystemTimeToFileTimeValue(const SYSTEMTIME& time, uint64_t* value) {
  // The month is tested before DaysInMonth uses it. wDayOfWeek is not looked at.
  if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 ||
      time.wDay > DaysInMonth(time.wYear, time.wMonth) || time.wHour > 23 || time.wMinute > 59 ||
      time.wSecond > 59 || time.wMilliseconds > 999)
    return false;
  const int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay) + kDaysFrom1601To1970;
  const uint64_t ms = static_cast<uint64_t>(days) * 86400000u + time.wHour * 3600000u + time.wMinute * 60000u +
                      time.wSecond * 1000u + time.wMilliseconds;
  *value = ms * 10000u;
  return true;
}

int64_t LocalOffset100ns(uint64_t utc_value) {
  const time_t seconds = FileTimeToUnix(utc_value).tv_sec;
  tm local{};
  if (!localtime_r(&seconds, &local)) return 0;
  // tm_gmtoff is in seconds east of UTC: 3600 becomes 36000000000.
  return static_cast<int64_t>(local.tm_gmtoff) * 10000000;
}

}  // namespace kx::sys
