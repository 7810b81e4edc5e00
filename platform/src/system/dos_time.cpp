/*
 * Converts between FILETIME and the packed DOS date and time words, going through SYSTEMTIME in
 * both directions.
 */
#include "kx/dos_time.h"

#include "kx/clock.h"
#include "kx/hresult.h"
#include "last_error.h"
#include "time_convert.h"

using namespace kx::sys;

BOOL FileTimeToDosDateTime(const FILETIME* file_time, WORD* dos_date, WORD* dos_time) {
  SYSTEMTIME time{};
  // The year is packed in seven bits counted from 1980, so 2107 is the last one that fits.
  if (!file_time || !dos_date || !dos_time || !FileTimeToSystemTime(file_time, &time) || time.wYear < 1980 ||
      time.wYear > 2107) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *dos_date = static_cast<WORD>(((time.wYear - 1980) << 9) | (time.wMonth << 5) | time.wDay);
  *dos_time = static_cast<WORD>((time.wHour << 11) | (time.wMinute << 5) | (time.wSecond / 2));
  return TRUE;
}

BOOL DosDateTimeToFileTime(WORD dos_date, WORD dos_time, FILETIME* file_time) {
  SYSTEMTIME time{};
  // A date of 0x5821 gives 44 here, so 2024, then month 1 and day 1.
  time.wYear = static_cast<WORD>(1980 + (dos_date >> 9));
  time.wMonth = static_cast<WORD>((dos_date >> 5) & 0x0F);
  time.wDay = static_cast<WORD>(dos_date & 0x1F);
  time.wHour = static_cast<WORD>(dos_time >> 11);
  time.wMinute = static_cast<WORD>((dos_time >> 5) & 0x3F);
  // Seconds are stored halved to fit five bits, so 59 is packed as 29 and comes back as 58.
  time.wSecond = static_cast<WORD>((dos_time & 0x1F) * 2);
  uint64_t value = 0;
  if (!file_time || !SystemTimeToFileTimeValue(time, &value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *file_time = ToFileTime(value);
  return TRUE;
}
