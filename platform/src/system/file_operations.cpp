/*
 * Implements the file calls that take paths: delete, move, copy, folder creation and removal, and
 * attributes. They map the caller's path to a host path, check type and mode where it matters, run
 * the host operation and turn errno into the last error. A move tries a rename and, between file
 * systems, may copy and delete instead, using the same copy routine as CopyFileW. Read-only means
 * a regular file without its owner write bit, and such a file can't be deleted or replaced here.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "file_info.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "last_error.h"
#include "path_map.h"

namespace kx::sys {
namespace {

BOOL FailOperation(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// On failure the last error is already set, so callers just return FALSE. A null path sets the
// error first, and the || then skips the mapping call.
bool Host(LPCWSTR path, std::string* host) {
  DWORD error = 0;
  if (!path) error = ERROR_INVALID_PARAMETER;
  if (error || !HostPathOf(path, host, &error)) {
    SetLastError(error);
    return false;
  }
  return true;
}

std::string HostBaseName(const std::string& host) { return host.substr(host.rfind('/') + 1); }

// Folders never count as read-only, whatever their mode, and neither does a link examined with
// lstat.
bool IsReadOnlyFile(const struct stat& info) { return S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR); }

// Copies content, mode and times of a regular file through a temporary file beside the
// target, so a failed copy never leaves a half-written target.
DWORD CopyRegularFile(const std::string& from, const std::string& to) {
  static std::atomic<unsigned> counter{0};
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ErrorFromErrno(errno, from);
  struct stat info {};
  fstat(in, &info);
  // The process id and the counter keep the names apart when several processes or threads copy to
  // the same target.
  const std::string temp = to + ".kxcopy" + std::to_string(getpid()) + "." + std::to_string(++counter);
  // O_EXCL refuses a name that is already taken, and mode 0600 keeps the unfinished copy private
  // until the source's mode is applied.
  const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    // The error is converted before close, which may change errno.
    const DWORD error = ErrorFromErrno(errno, to);
    close(in);
    return error;
  }
  DWORD error = ERROR_SUCCESS;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = ERROR_READ_FAULT;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error = errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
        break;
      }
      done += w;
    }
    // The break after a failed write leaves only the inner loop, so the outer one has to be ended
    // here.
    if (error) break;
  }
  close(in);
  const timespec times[2] = {info.st_atim, info.st_mtim};
  // Times are set after the last write, because writing changes the modification time. The mask
  // 07777 drops the file type bits, which fchmod does not take.
  if (!error && (futimens(out, times) != 0 || fchmod(out, info.st_mode & 07777) != 0)) error = ERROR_WRITE_FAULT;
  // close can report a delayed write error, so it must be checked before the rename puts the copy
  // in the target's place.
  if (close(out) != 0 && !error) error = ERROR_WRITE_FAULT;
  if (!error && rename(temp.c_str(), to.c_str()) != 0) error = ErrorFromErrno(errno, to);
  if (error) unlink(temp.c_str());
  return error;
}

}  // namespace
}  // namespace kx::sys

using namespace kx::sys;

BOOL DeleteFileW(LPCWSTR file_name) {
  std::string host;
  if (!Host(file_name, &host)) return FALSE;
  struct stat info {};
  // lstat looks at a link itself, so a link is removed without regard to the type or mode of its
  // target.
  if (lstat(host.c_str(), &info) != 0) return FailOperation(ErrorFromErrno(errno, host));
  if (S_ISDIR(info.st_mode) || IsReadOnlyFile(info)) return FailOperation(ERROR_ACCESS_DENIED);
  if (unlink(host.c_str()) != 0) return FailOperation(ErrorFromErrno(errno, host));
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!Host(path, &host)) return FALSE;
  if (mkdir(host.c_str(), 0777) != 0) return FailOperation(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno, host));
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  std::string host;
  if (!Host(path, &host)) return FALSE;
  // A link to a folder is removed as the link itself, never what it points to.
  struct stat own {
  }, target{};
  if (lstat(host.c_str(), &own) == 0 && S_ISLNK(own.st_mode) && stat(host.c_str(), &target) == 0 &&
      S_ISDIR(target.st_mode)) {
    if (unlink(host.c_str()) != 0) return FailOperation(ErrorFromErrno(errno, host));
    return TRUE;
  }
  // A plain file, or a link to one, ends here with ENOTDIR and is reported as ERROR_DIRECTORY.
  if (rmdir(host.c_str()) != 0) return FailOperation(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno, host));
  return TRUE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR new_name) { return MoveFileExW(existing, new_name, MOVEFILE_COPY_ALLOWED); }

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR new_name, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return FailOperation(ERROR_NOT_SUPPORTED);
  if (!new_name) return FailOperation(ERROR_INVALID_PARAMETER);
  std::string from, to;
  if (!Host(existing, &from) || !Host(new_name, &to)) return FALSE;
  struct stat source {};
  if (lstat(from.c_str(), &source) != 0) return FailOperation(ErrorFromErrno(errno, from));
  if (to == from) {
    // The target resolved to the source itself: a change of case only, or no change.
    std::u16string full;
    DWORD error = 0;
    FullWindowsPath(new_name, &full, &error);
    // Joins the resolved folder with the last part as the caller spelled it. Moving /d/a.txt to
    // A.TXT gives /d/A.TXT, which differs from the source and so is renamed.
    const std::string literal = to.substr(0, to.rfind('/') + 1) + KxToUtf8(full.substr(full.rfind(u'\\') + 1));
    if (literal == from) return TRUE;
    to = literal;
  } else {
    struct stat target {};
    if (lstat(to.c_str(), &target) == 0) {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return FailOperation(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(target.st_mode) || IsReadOnlyFile(target)) return FailOperation(ERROR_ACCESS_DENIED);
    }
  }
  // RENAME_NOREPLACE makes the kernel refuse an existing target, even one that appeared after the
  // check above.
  const unsigned rename_flags = (flags & MOVEFILE_REPLACE_EXISTING) ? 0 : RENAME_NOREPLACE;
  int result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), rename_flags);
  // A file system that lacks support for the flag answers EINVAL, and a plain rename is tried
  // instead.
  if (result != 0 && errno == EINVAL && rename_flags) result = rename(from.c_str(), to.c_str());
  if (result == 0) return TRUE;
  if (errno == EEXIST) return FailOperation(ERROR_ALREADY_EXISTS);
  if (errno != EXDEV) return FailOperation(ErrorFromErrno(errno, to));
  // Between file systems only a regular file can be moved, by copying. A folder or a link fails
  // here even when copying is allowed.
  if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(source.st_mode)) return FailOperation(ERROR_NOT_SAME_DEVICE);
  if (DWORD error = CopyRegularFile(from, to)) return FailOperation(error);
  unlink(from.c_str());
  return TRUE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists) {
  std::string from, to;
  if (!Host(existing, &from) || !Host(new_name, &to)) return FALSE;
  struct stat source {};
  // stat follows links, so copying a link copies the content of its target.
  if (stat(from.c_str(), &source) != 0) return FailOperation(ErrorFromErrno(errno, from));
  if (S_ISDIR(source.st_mode)) return FailOperation(ERROR_ACCESS_DENIED);
  struct stat target {};
  if (stat(to.c_str(), &target) == 0) {
    if (fail_if_exists) return FailOperation(ERROR_FILE_EXISTS);
    if (S_ISDIR(target.st_mode) || IsReadOnlyFile(target)) return FailOperation(ERROR_ACCESS_DENIED);
    // Equal device and inode numbers mean that both paths reach one file, for example through a
    // hard link, so there is nothing to copy.
    if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) return FailOperation(ERROR_SHARING_VIOLATION);
  }
  if (DWORD error = CopyRegularFile(from, to)) return FailOperation(error);
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR file_name, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || !information) return FailOperation(ERROR_INVALID_PARAMETER);
  std::string host;
  if (!Host(file_name, &host)) return FALSE;
  FileInfo info;
  int error = 0;
  if (!DescribeHostFile(host, HostBaseName(host), &info, &error)) return FailOperation(ErrorFromErrno(error, host));
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
  data->dwFileAttributes = info.attributes;
  data->ftCreationTime = info.creation;
  data->ftLastAccessTime = info.last_access;
  data->ftLastWriteTime = info.last_write;
  // A size of 5000000000 splits into a high part of 1 and a low part of 705032704.
  data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(info.size);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR file_name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(file_name, GetFileExInfoStandard, &data) ? data.dwFileAttributes
                                                                       : INVALID_FILE_ATTRIBUTES;
}

BOOL SetFileAttributesW(LPCWSTR file_name, DWORD attributes) {
  std::string host;
  if (!Host(file_name, &host)) return FALSE;
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) return FailOperation(ErrorFromErrno(errno, host));
  // Only the read-only attribute has an effect. Setting it turns mode 0644 into 0444, and clearing
  // it gives the owner's write bit back; group and other bits are untouched.
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (info.st_mode & ~S_IWUSR) : (info.st_mode | S_IWUSR);
  if (chmod(host.c_str(), mode & 07777) != 0) return FailOperation(ErrorFromErrno(errno, host));
  return TRUE;
}
