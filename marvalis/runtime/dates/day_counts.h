// Whole days between two points in time.
#pragma once

#include "kx/windows.h"

namespace Global {

// The day counters' answer for a date that cannot be converted.
const LONG kDaysUnknown = 0xFFFF;

// Whole days from `from` to `to`, truncated toward zero (negative when `to` lies before `from`);
// kDaysUnknown when either time is invalid.
LONG DaysBetween(const SYSTEMTIME& from, const SYSTEMTIME& to);
// The same for two OLE dates.
LONG DaysBetweenDates(DATE from, DATE to);
// The same from the current local time to an OLE date.
LONG DaysFromNow(DATE date);

}  // namespace Global
