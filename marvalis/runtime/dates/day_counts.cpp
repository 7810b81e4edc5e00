/*
 * Counts days by turning both times into 100-ns units and dividing the difference. The OLE date
 * functions only convert their arguments and leave the counting to DaysBetween.
 */
#include "runtime/dates/day_counts.h"

#include "kx/clock.h"
#include "kx/oledate.h"

namespace Global {

namespace {

const LONGLONG kUnitsPerDay = 864000000000LL;  // 100-ns units

bool Units(const SYSTEMTIME& time, LONGLONG& units) {
  FILETIME f = {};
  if (!SystemTimeToFileTime(&time, &f)) return false;
  units = static_cast<LONGLONG>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  return true;
}

}  // namespace

LONG DaysBetween(const SYSTEMTIME& from, const SYSTEMTIME& to) {
  LONGLONG a = 0;
  LONGLONG b = 0;
  // FILETIME starts in 1601, so an earlier OLE date also ends here.
  if (!Units(from, a) || !Units(to, b)) return kDaysUnknown;
  // Elapsed time counts, not calendar days: from 23:00 to 01:00 the next day is 0, and 36 hours
  // back is -1.
  return static_cast<LONG>((b - a) / kUnitsPerDay);
}

LONG DaysBetweenDates(DATE from, DATE to) {
  SYSTEMTIME a = {};
  SYSTEMTIME b = {};
  if (!VariantTimeToSystemTime(from, &a) || !VariantTimeToSystemTime(to, &b)) return kDaysUnknown;
  return DaysBetween(a, b);
}

LONG DaysFromNow(DATE date) {
  SYSTEMTIME target = {};
  if (!VariantTimeToSystemTime(date, &target)) return kDaysUnknown;
  SYSTEMTIME now = {};
  // Local time, since an OLE date carries no time zone.
  GetLocalTime(&now);
  return DaysBetween(now, target);
}

}  // namespace Global
