/*
 * Checks that a file or folder belongs to the effective user with none of the forbidden permission
 * bits, and creates files and folders open to their owner alone. The checks narrow from a Windows
 * path to a host path to a stat record. The creators refuse a name that already exists and report
 * failures through the last error.
 */
#include "kx/owner_only.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_object.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/windows.h"
#include "last_error.h"
#include "path_map.h"

bool KxIsOwnPrivate(const struct stat& info, KxOwnKind kind, mode_t forbidden) {
  const bool shape = kind == KxOwnKind::kFile ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
  return shape && info.st_uid == geteuid() && (info.st_mode & forbidden) == 0;
}

bool KxIsOwnPrivateHost(const std::string& host_path, KxOwnKind kind, mode_t forbidden) {
  struct stat info {};
  // lstat does not follow a final link, so a symbolic link fails the shape check even when its
  // target would pass.
  return !host_path.empty() && lstat(host_path.c_str(), &info) == 0 && KxIsOwnPrivate(info, kind, forbidden);
}

bool KxIsOwnPrivatePath(LPCWSTR path, KxOwnKind kind, mode_t forbidden) {
  return path && KxIsOwnPrivateHost(KxHostPath(path), kind, forbidden);
}

BOOL KxCreateOwnerOnlyFolder(LPCWSTR path) {
  std::string host;
  DWORD error = 0;
  if (!path || !kx::sys::HostPathOf(path, &host, &error)) {
    // A null path leaves `error` at 0, so it needs its own code here.
    SetLastError(error ? error : static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return FALSE;
  }
  if (mkdir(host.c_str(), 0700) != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : kx::sys::ErrorFromErrno(errno, host));
    return FALSE;
  }
  // The umask may have taken bits away, never added any: 0700 stands.
  return TRUE;
}

HANDLE KxCreateOwnerOnlyFile(LPCWSTR path, DWORD access) {
  HANDLE file = CreateFileW(path, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  auto object = kx::sys::LookupHandleAs<kx::sys::FileObject>(file);
  // Closed to others before its first byte is written.
  if (!object || fchmod(object->fd, S_IRUSR | S_IWUSR) != 0) {
    // Taken before the clean-up calls, which may change errno and the last error.
    const DWORD error = object ? kx::sys::ErrorFromErrno(errno, object->host) : static_cast<DWORD>(ERROR_INVALID_HANDLE);
    CloseHandle(file);
    DeleteFileW(path);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}
