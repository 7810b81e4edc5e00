// Disk geometry and the space a file takes, in the designed platform's terms.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "kx/files.h"
#include "kx/hresult.h"
#include "last_error.h"
#include "path_map.h"

namespace kx::sys {
namespace {

constexpr DWORD kSectorBytes = 512;

DWORD Clamp32(uint64_t value) { return static_cast<DWORD>(std::min<uint64_t>(value, 0xFFFFFFFFu)); }

// The file system that holds folder (the current directory when null); false with the last
// error set when the folder cannot be mapped or queried.
bool QueryDisk(LPCWSTR folder, struct statvfs* info) {
  std::string host;
  DWORD error = 0;
  if (!HostPathOf(folder ? std::u16string(folder) : CurrentDirectoryPath(), &host, &error)) {
    SetLastError(error);
    return false;
  }
  if (statvfs(host.c_str(), info) != 0) {
    SetLastError(ErrorFromErrno(errno, host));
    return false;
  }
  return true;
}

}  // namespace
}  // namespace kx::sys

using namespace kx::sys;

BOOL GetDiskFreeSpaceW(LPCWSTR root_path, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector,
                       LPDWORD free_clusters, LPDWORD total_clusters) {
  struct statvfs info {};
  if (!QueryDisk(root_path, &info)) return FALSE;
  const uint64_t cluster = info.f_frsize ? info.f_frsize : info.f_bsize;
  // A cluster that is not whole sectors (never seen on real disks) is reported as one sector.
  const bool whole_sectors = cluster >= kSectorBytes && cluster % kSectorBytes == 0;
  if (bytes_per_sector) *bytes_per_sector = whole_sectors ? kSectorBytes : Clamp32(cluster);
  if (sectors_per_cluster) *sectors_per_cluster = whole_sectors ? Clamp32(cluster / kSectorBytes) : 1;
  // f_blocks and f_bavail count fragments of f_frsize bytes, the same unit as the cluster.
  if (free_clusters) *free_clusters = Clamp32(info.f_bavail);
  if (total_clusters) *total_clusters = Clamp32(info.f_blocks);
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directory, ULARGE_INTEGER* free_to_caller, ULARGE_INTEGER* total,
                         ULARGE_INTEGER* total_free) {
  struct statvfs info {};
  if (!QueryDisk(directory, &info)) return FALSE;
  if (free_to_caller) free_to_caller->QuadPart = uint64_t(info.f_bavail) * info.f_frsize;
  if (total) total->QuadPart = uint64_t(info.f_blocks) * info.f_frsize;
  if (total_free) total_free->QuadPart = uint64_t(info.f_bfree) * info.f_frsize;
  return TRUE;
}

DWORD GetCompressedFileSizeW(LPCWSTR file_name, LPDWORD size_high) {
  std::string host;
  DWORD error = file_name ? 0 : ERROR_INVALID_PARAMETER;
  if (error || !HostPathOf(file_name, &host, &error)) {
    SetLastError(error);
    return INVALID_FILE_SIZE;
  }
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) {
    SetLastError(ErrorFromErrno(errno, host));
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  if (size_high) *size_high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}
