// Times of file-information records, and whether a local file differs from a listed one.
//
// The server lists times and sizes in 32 bits, so comparisons are made modulo 2^32: a file of
// 4 GiB + 5 bytes equals a listed size of 5, and a time past 2038 (or 2106) is compared by its low
// 32 bits, as the listing holds it.
#pragma once

#include <cstdint>

#include "kx/types.h"

namespace NAuxiliary {

// Seconds since 1970-01-01 UTC of a file time, as its low 32 bits. Times before 1970 give the low
// 32 bits of their negative count (one second before gives 0xFFFFFFFF).
DWORD FileTimeToSeconds(const FILETIME& file_time);

// Seconds since 1970-01-01 UTC to an OLE date in local time. Throws CServerException
// (E_INVALIDARG) for a count the calendar cannot hold or a date past 9999-12-31.
DATE TimeString2DATE(int64_t time);

// Whether the file at path differs from a listed time (seconds, 32-bit) and size (32-bit): false
// when the file's status cannot be read; true when the low 32 bits of its size differ or its time
// differs by 2 seconds or more (1 second counts as the same time). Throws CServerException with
// the Windows error when the directory entry cannot be found after the status was read.
bool IsFileChanged(const WCHAR* path, LONG time, DWORD size);
// The same without the status test, and with the size compared only when compare_size is set.
bool IsFileChangedNoStat(const WCHAR* path, LONG time, DWORD size, bool compare_size);

}  // namespace NAuxiliary
