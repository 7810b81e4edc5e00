// How much of the disk a cached file takes: the compressed size of a compressed file, otherwise
// its size rounded up to whole clusters when the cluster size is known. The scan and the
// deletion count with the same rule, so what a deletion frees matches what the scan measured.
#pragma once

#include "kx/files.h"

// Bytes per cluster of the disk that holds `folder` (sectors per cluster times bytes per
// sector), 0 when unknown. The disk is named by the root of a local path (its text up to and
// including the first backslash) or, for a network path (one with two backslashes in a row), by
// the path itself with a backslash added.
DWORD CacheClusterSize(const WCHAR* folder);

// The size of the file `path` described by `found`.
ULONGLONG CachedFileSize(const WCHAR* path, const WIN32_FIND_DATAW& found, DWORD clusterSize);
