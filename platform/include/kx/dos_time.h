// The packed DOS form of a time, as zip archives keep it: date (year - 1980) << 9 | month << 5 |
// day, time hour << 11 | minute << 5 | second / 2. Times convert as given, with no time-zone
// shift (a FILETIME in UTC gives a DOS time in UTC).
#pragma once

#include "kx/types.h"

// Odd seconds and fractions are cut to the even second below. Only 1980-01-01 to 2107-12-31 fit:
// other times fail with ERROR_INVALID_PARAMETER.
BOOL FileTimeToDosDateTime(const FILETIME* file_time, WORD* dos_date, WORD* dos_time);
// Fields that name no time (month 0 or 13, day 0 or past the month's end, hour 24, minute 60,
// second 60 or 62) fail with ERROR_INVALID_PARAMETER.
BOOL DosDateTimeToFileTime(WORD dos_date, WORD dos_time, FILETIME* file_time);
