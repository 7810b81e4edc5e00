// The cache manager's section of the client configuration: whether the manager may be created,
// whether a sweep is due, when the last one ran, and the size limit of the cache folder.
// Values are decimal texts; text without digits counts as 0. The section lives in the module's
// settings object (ModuleClientSettings()) and is changed only in memory: the file is never
// written.
// These functions read and write the section under one process-wide lock.
#pragma once

#include "kx/windows.h"
#include "runtime/ini/ini_file.h"

namespace CacheManager {

inline constexpr WCHAR kSection[] = u"Kx-Cache-Manager";
inline constexpr WCHAR kEnableKey[] = u"Enable";
inline constexpr WCHAR kLastRunTimeKey[] = u"LastRunTime";
inline constexpr WCHAR kCleanupPeriodKey[] = u"CleanupPeriod";
inline constexpr WCHAR kMaxSizeKey[] = u"MaxSizeInMega";

inline constexpr LONGLONG kDefaultCleanupPeriodSeconds = 3600;
// Without MaxSizeInMega the limit is 5 MB for every whole 100 MB of the disk.
inline constexpr ULONGLONG kDiskSliceBytes = 104857600;
inline constexpr ULONGLONG kMegabytesPerSlice = 5;
// A limit below this many megabytes switches sweeping off.
inline constexpr LONGLONG kSmallestLimitMegabytes = 50;
inline constexpr ULONGLONG kMegabyte = 1048576;

// True when the section exists and its Enable value is not 0.
bool IsEnabled(const CIniFile& settings);

// True when the section is missing, LastRunTime is absent, empty or 0, or at least CleanupPeriod
// (3600 when absent or empty) seconds have passed since LastRunTime. `nowSeconds` counts from
// 1970-01-01 UTC.
bool IsTimeToManage(const CIniFile& settings, LONGLONG nowSeconds);

// Writes LastRunTime (in memory only).
void StoreLastRunTime(CIniFile& settings, LONGLONG nowSeconds);

// The limit of the cache folder in bytes for a disk of `diskTotalBytes`: MaxSizeInMega when it
// is not empty, else 5 % of the disk in whole megabytes; never more than the disk. False when
// the limit in megabytes is below 50, which means nothing is swept.
[[nodiscard]] bool SizeLimitBytes(const CIniFile& settings, ULONGLONG diskTotalBytes, ULONGLONG* limitBytes);

// Seconds since 1970-01-01 UTC of the platform clock.
LONGLONG NowSeconds();
// Seconds since 1970-01-01 UTC of a file time (negative before 1970).
LONGLONG FileTimeToSeconds(const FILETIME& time);

}  // namespace CacheManager
