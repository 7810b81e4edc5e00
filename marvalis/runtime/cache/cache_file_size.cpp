/*
 * Measures disk use in two steps: the cluster size is found once per disk, then applied to each
 * file's size.
 */
#include "runtime/cache/cache_file_size.h"

#include "kx/lasterror.h"
#include "runtime/strings/cbstr.h"

DWORD CacheClusterSize(const WCHAR* folder) {
  CBstr root(folder);
  // A network path keeps its whole text; "C:\Cache\a" is cut to "C:\", and "C:" gains a backslash.
  if (root.Find(u"\\\\") >= 0) {
    root += u'\\';
  } else {
    const int slash = root.Find(u'\\');
    if (slash >= 0)
      root = root.Left(slash + 1);
    else
      root += u'\\';
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) return 0;
  return sectorsPerCluster * bytesPerSector;
}

ULONGLONG CachedFileSize(const WCHAR* path, const WIN32_FIND_DATAW& found, DWORD clusterSize) {
  if (found.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED) {
    DWORD high = 0;
    const DWORD low = GetCompressedFileSizeW(path, &high);
    // INVALID_FILE_SIZE can also be a genuine low half, so the last error decides; on failure the
    // rounded size below is used.
    if (low != INVALID_FILE_SIZE || GetLastError() == ERROR_SUCCESS)
      return (static_cast<ULONGLONG>(high) << 32) | low;
  }
  ULONGLONG size = (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  // 5000 bytes with 4096-byte clusters count as 8192.
  if (clusterSize != 0) size = (size + clusterSize - 1) / clusterSize * clusterSize;
  return size;
}
