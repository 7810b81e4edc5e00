// FILETIME arithmetic: 100-nanosecond intervals since 1601-01-01 UTC, as one 64-bit value.
#pragma once

#include <cstdint>
#include <ctime>

#include "kx/types.h"

namespace kx::sys {

constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// Proleptic Gregorian calendar on day numbers relative to 1970-01-01 (negative before it).
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day);
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
bool IsLeap(unsigned year);
unsigned DaysInMonth(unsigned year, unsigned month);  // 0 for a month outside 1..12

inline FILETIME ToFileTime(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}
inline uint64_t FromFileTime(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
// Times before 1601 clamp to zero.
uint64_t UnixToFileTime(int64_t seconds, uint32_t hundred_ns);
timespec FileTimeToUnix(uint64_t value);

void FileTimeValueToSystemTime(uint64_t value, SYSTEMTIME* out);
bool SystemTimeToFileTimeValue(const SYSTEMTIME& time, uint64_t* value);
// The host time zone's offset from UTC at the given instant, in FILETIME units.
int64_t LocalOffset100ns(uint64_t utc_value);

// Now, from the platform clock (the test clock when installed).
uint64_t CurrentFileTime();

}  // namespace kx::sys
