// A stand-in for the free-space query: volumes of any size at the folders of the drive map.
// The longest matching folder prefix (case ignored) answers; a path under none fails.
#pragma once

#include <string>
#include <vector>

#include "kx/files.h"
#include "kx/lasterror.h"
#include "kx/text.h"
#include "runtime/system/disk_space.h"
#include "support/seam_guard.h"

namespace free_space_fake {

struct Volume {
  std::u16string folder;
  ULONGLONG available;
};

inline std::vector<Volume>& Volumes() {
  static std::vector<Volume> volumes;
  return volumes;
}
inline std::vector<std::u16string>& Queries() {
  static std::vector<std::u16string> queries;
  return queries;
}

inline BOOL Query(LPCWSTR directory, ULARGE_INTEGER* available, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree) {
  const std::u16string path = directory ? directory : u"";
  Queries().push_back(path);
  const Volume* best = nullptr;
  for (const Volume& v : Volumes())
    if (path.size() >= v.folder.size() && _wcsnicmp(path.c_str(), v.folder.c_str(), v.folder.size()) == 0 &&
        (!best || v.folder.size() > best->folder.size()))
      best = &v;
  if (!best) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  available->QuadPart = best->available;
  total->QuadPart = best->available * 2;
  if (totalFree) totalFree->QuadPart = best->available + 1;
  return TRUE;
}

// Installs the fake for one scope.
class Scope {
 public:
  explicit Scope(std::vector<Volume> volumes) {
    Volumes() = std::move(volumes);
    Queries().clear();
    seams_.Install(&Global::SetDiskFreeSpaceFunction, &Query);
  }

 private:
  kxtest::SeamGuards seams_;
};

inline constexpr ULONGLONG kMB = 1024 * 1024;

}  // namespace free_space_fake
