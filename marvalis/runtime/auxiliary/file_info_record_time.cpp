#include "runtime/auxiliary/file_info_record_time.h"

#include <cstdlib>

#include "kx/clock.h"
#include "kx/files.h"
#include "kx/lasterror.h"
#include "runtime/auxiliary/server_exception.h"

namespace NAuxiliary {
namespace {

constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;  // 100 ns steps from 1601-01-01 to 1970-01-01
// The seconds a FILETIME can hold on either side of 1970, so that the conversion cannot overflow.
constexpr int64_t kEarliestSeconds = -kFileTimeUnixEpoch / kFileTimeUnitsPerSecond;
constexpr int64_t kLatestSeconds = (INT64_MAX - kFileTimeUnixEpoch) / kFileTimeUnitsPerSecond;

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

constexpr int64_t kDaysFrom1899To1970 = 25569;  // 1899-12-30, day 0 of an OLE date

[[noreturn]] void ThrowUnconvertible(int64_t time) {
  throw CServerException("NAuxiliary::TimeString2DATE", CLSID_ProjectRepositorySource, g_currentInterfaceId,
                         E_INVALIDARG, u"'%u'", static_cast<DWORD>(time));
}

bool LocalTimeOf(int64_t time, SYSTEMTIME* local) {
  if (time < kEarliestSeconds || time > kLatestSeconds) return false;
  const uint64_t units = static_cast<uint64_t>(time * kFileTimeUnitsPerSecond + kFileTimeUnixEpoch);
  const FILETIME utc{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
  FILETIME local_time{};
  return FileTimeToLocalFileTime(&utc, &local_time) && FileTimeToSystemTime(&local_time, local);
}

bool DiffersFromListing(const WIN32_FIND_DATAW& entry, LONG time, DWORD size, bool compare_size) {
  if (compare_size && entry.nFileSizeLow != size) return true;
  // Both times are 32-bit wire values: the difference is taken modulo 2^32, so that a time past
  // the signed (or unsigned) 32-bit range still compares with the listing that holds its low bits.
  const uint32_t difference = FileTimeToSeconds(entry.ftLastWriteTime) - static_cast<uint32_t>(time);
  const int64_t distance = std::llabs(static_cast<int64_t>(static_cast<int32_t>(difference)));
  return distance >= 2;
}

}  // namespace

DWORD FileTimeToSeconds(const FILETIME& file_time) {
  const int64_t units = static_cast<int64_t>((static_cast<uint64_t>(file_time.dwHighDateTime) << 32) |
                                             file_time.dwLowDateTime);
  // Floor division, so that times before 1970 count back from it instead of wrapping around 2^64.
  int64_t since_1970 = units - kFileTimeUnixEpoch;
  int64_t seconds = since_1970 / kFileTimeUnitsPerSecond;
  if (since_1970 % kFileTimeUnitsPerSecond < 0) --seconds;
  return static_cast<DWORD>(seconds);
}

DATE TimeString2DATE(int64_t time) {
  SYSTEMTIME local{};
  if (!LocalTimeOf(time, &local)) ThrowUnconvertible(time);
  const int year = local.wYear, month = local.wMonth, day = local.wDay;
  const int hour = local.wHour, minute = local.wMinute, second = local.wSecond;
  if (year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    throw CServerException("NAuxiliary::TimeString2DATE", CLSID_ProjectRepositorySource, g_currentInterfaceId,
                           E_INVALIDARG, u"'(%d/%d/%d  %d:%d:%d)'", day, month, year, hour, minute, second);
  }
  const double days = static_cast<double>(DaysFromCivil(year, month, day) + kDaysFrom1899To1970);
  const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before day 0 an OLE date counts its days down and its time of day up: -1.25 is 1899-12-29 06:00.
  return days < 0 ? days - fraction : days + fraction;
}

bool IsFileChangedNoStat(const WCHAR* path, LONG time, DWORD size, bool compare_size) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(path, &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    throw CServerException("NAuxiliary::IsFileChanged", CLSID_ProjectRepositorySource, g_currentInterfaceId,
                           static_cast<HRESULT>(error), u"The file '%s' cannot be found", path ? path : u"");
  }
  FindClose(search);
  return DiffersFromListing(entry, time, size, compare_size);
}

bool IsFileChanged(const WCHAR* path, LONG time, DWORD size) {
  WIN32_FILE_ATTRIBUTE_DATA status{};
  if (!path || !GetFileAttributesExW(path, GetFileExInfoStandard, &status)) return false;
  return IsFileChangedNoStat(path, time, size, true);
}

}  // namespace NAuxiliary
