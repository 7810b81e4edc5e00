// Deleting one cache item: a folder with everything below it, or a single file. Every removal is
// checked: what could not be removed is reported and not counted as freed.
#pragma once

#include "kx/windows.h"
#include "runtime/cache/cache_stop.h"

struct CCacheDeletion {
  ULONGLONG bytesRemoved = 0;  // sizes of the files removed, by the scan's rule
  DWORD failures = 0;          // removals that failed (files and folders)
  bool stopped = false;        // a stop request ended the deletion early
};

// Clears the attributes of each file and folder and removes them, deepest first. True when
// `path` no longer exists afterwards (an empty or absent path is already gone). Each failure is
// written to the log with its Windows error.
[[nodiscard]] bool DeleteCacheTree(const WCHAR* path, DWORD clusterSize, const CacheStopCheck& stopRequested,
                                   CCacheDeletion* result);
