// Free disk space of the volume that holds a path, with the reasons of a failure in the log.
#pragma once

#include "kx/windows.h"

namespace Global {

// The free-space query used by Kx_GetDiskFreeSpace: GetDiskFreeSpaceExW unless replaced.
typedef BOOL (*DiskFreeSpaceFunction)(LPCWSTR directory, ULARGE_INTEGER* availableToCaller, ULARGE_INTEGER* total,
                                      ULARGE_INTEGER* totalFree);
// Replaces the query (null restores GetDiskFreeSpaceExW) and returns the previous one. For tests,
// which stand in volumes of any size for the folders of the drive map.
DiskFreeSpaceFunction SetDiskFreeSpaceFunction(DiskFreeSpaceFunction function);

// Volumes with more than this many bytes available to the caller have room for the cache.
inline constexpr ULONGLONG kEnoughSpaceBytes = 0x1400000;  // 20 MB

// Fills the bytes available to the caller, the total bytes and, when `freeBytes` is not null,
// the total free bytes of the volume of `rootPath`. Non-zero on success. Logs what it found
// under "Global::Kx_GetDiskFreeSpace".
[[nodiscard]] BOOL Kx_GetDiskFreeSpace(ULARGE_INTEGER* available, ULARGE_INTEGER* total, const WCHAR* rootPath,
                                       ULARGE_INTEGER* freeBytes);

// True when the free space of the path's volume can be read and more than 20 MB are available.
bool HasRoomForCache(const WCHAR* path);

}  // namespace Global
