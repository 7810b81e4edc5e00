#include "kx/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kx/hresult.h"
#include "kx/root.h"
#include "last_error.h"

namespace kx::sys {
namespace {

// Host file names allow 255 bytes; leave room for the suffix.
constexpr size_t kMaxFileName = 240;

bool IsPlain(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'-';
}

// Every character that could mean something to the host (separators, dots, wildcards, case
// folding on some file systems) is written as "%XXXX" of its UTF-16 unit, so distinct names map
// to distinct files and upper-case letters survive a case-insensitive host.
std::string FileNameOf(std::u16string_view name) {
  std::string file;
  for (char16_t c : name) {
    if (IsPlain(c) && !(c >= u'A' && c <= u'Z')) {
      file += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "%%%04X", static_cast<unsigned>(c));
      file += code;
    }
  }
  return file + ".lock";
}

// Opens (creating when needed) the lock file; -1 with the last error set.
int OpenLockFile(std::u16string_view name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return -1;
  }
  const std::string file = FileNameOf(name);
  if (file.size() > kMaxFileName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return -1;
  }
  const std::string folder = KxPlatformRoot() + "/locks";
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  // The file is never removed: removing it would let a newcomer lock a fresh file while an
  // older holder still holds the unlinked one.
  const int fd = open((folder + "/" + file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_CANTOPEN);
  return fd;
}

// LOCK_NB never waits; EINTR can still come from a signal delivered during the call.
int LockNow(int fd) {
  int result;
  do result = flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace
}  // namespace kx::sys

using namespace kx::sys;

KxProcessLock::KxProcessLock(std::u16string_view name) : name_(name) {}

KxProcessLock::~KxProcessLock() { Release(); }

BOOL KxProcessLock::TryAcquire() {
  if (fd_ >= 0) return TRUE;
  const int fd = OpenLockFile(name_);
  if (fd < 0) return FALSE;
  if (LockNow(fd) != 0) {
    const int error = errno;
    close(fd);
    SetLastError(error == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  fd_ = fd;
  return TRUE;
}

void KxProcessLock::Release() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

bool KxProcessLock::IsTaken(std::u16string_view name) {
  const int fd = OpenLockFile(name);
  if (fd < 0) return false;
  const bool taken = LockNow(fd) != 0 && errno == EWOULDBLOCK;
  close(fd);  // drops the probe's own lock, when it got one
  return taken;
}
