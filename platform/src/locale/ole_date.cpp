/*
 * Converts between OLE dates and calendar fields by way of day numbers counted from 1970-01-01.
 * The whole part of an OLE date is a day relative to 1899-12-30, and the size of the fraction is
 * the time of that day, also below zero. Both directions work in whole seconds and shift by
 * DayNumberOfOleZero.
 */
#include <cmath>

#include "kx/oledate.h"
#include "ole_date_range.h"
#include "../system/time_convert.h"

namespace kx::locale {

int64_t DayNumberOfOleZero() {
  static const int64_t zero = kx::sys::DaysFromCivil(1899, 12, 30);
  return zero;
}

}  // namespace kx::locale

INT VariantTimeToSystemTime(DOUBLE variant_time, SYSTEMTIME* system_time) {
  if (!system_time || !kx::locale::IsValidOleDate(variant_time)) return FALSE;
  double whole = std::trunc(variant_time);
  int64_t day = static_cast<int64_t>(whole);
  // Seconds of the day, rounded; a time that rounds up to midnight starts the next calendar day.
  int64_t seconds = std::llround(std::fabs(variant_time - whole) * 86400.0);
  // Example: -1.999999 has day -1 and a fraction that rounds to 86400 seconds, so it becomes day 0
  // at 00:00:00.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  int64_t year = 0;
  unsigned month = 0, month_day = 0;
  const int64_t day_number = day + kx::locale::DayNumberOfOleZero();
  kx::sys::CivilFromDays(day_number, &year, &month, &month_day);
  // The range test lets 2958465.999999 in, but rounding moves it to 1 January 10000.
  if (year > 9999) return FALSE;
  system_time->wYear = static_cast<WORD>(year);
  system_time->wMonth = static_cast<WORD>(month);
  system_time->wDay = static_cast<WORD>(month_day);
  // The remainder of a negative day number is negative, hence the added 7. OLE day 0 is day number
  // -25569 with remainder -5, which gives 6, a Saturday.
  system_time->wDayOfWeek = static_cast<WORD>(((day_number % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  system_time->wHour = static_cast<WORD>(seconds / 3600);
  system_time->wMinute = static_cast<WORD>(seconds / 60 % 60);
  system_time->wSecond = static_cast<WORD>(seconds % 60);
  system_time->wMilliseconds = 0;
  return TRUE;
}

INT SystemTimeToVariantTime(const SYSTEMTIME* system_time, DOUBLE* variant_time) {
  if (!system_time || !variant_time) return FALSE;
  const SYSTEMTIME& t = *system_time;
  if (t.wYear < 100 || t.wYear > 9999 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > kx::sys::DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59)
    return FALSE;
  const int64_t days = kx::sys::DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kx::locale::DayNumberOfOleZero();
  // The time is added to the day from day zero on and subtracted before it: 06:00 on 1899-12-29 is
  // -1.25, not -0.75. Milliseconds are not taken over.
  const double time = (t.wHour * 3600 + t.wMinute * 60 + t.wSecond) / 86400.0;
  *variant_time = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return TRUE;
}
