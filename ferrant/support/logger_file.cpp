/*
 * Does the log's file work through the Win32 file calls, with POSIX calls on the host path added
 * where a folder or file is made, to set its permissions. The module keeps no state: LogFileCreate
 * hands out a handle, which the caller passes to LogFileWrite and gives back once to LogFileClose.
 * Failures come back as null or false, but for CannotWriteToLogFolder true is the bad answer.
 */
#include "support/logger_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kx/clock.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/thread.h"

namespace {

std::u16string WithoutBackslash(std::u16string path) {
  while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return path;
}

// Logs carry user names, project names and server answers: what the logger creates is for its
// owner alone. A folder it makes is closed to others before anything is written into it.
bool CreateOwnerOnlyFolder(const std::u16string& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
  const std::string host = KxHostPath(path.c_str());
  if (!host.empty()) chmod(host.c_str(), S_IRWXU);
  return true;
}

// The file is made (or an old one narrowed) with owner-only access before it is opened for
// writing, so that no moment passes with a log readable by others.
bool PrepareOwnerOnlyFile(const std::u16string& name) {
  const std::string host = KxHostPath(name.c_str());
  if (host.empty()) return false;
  // The mode given here applies only to a file that open creates. O_NOFOLLOW makes the open fail
  // when the last path component is a symbolic link.
  const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  struct stat info {};
  // Checks the opened descriptor, not the path, so the file tested is the file changed. The fchmod
  // narrows a file that already existed with wider access.
  const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                  fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool LogFileCreateFolder(const std::u16string& folder) {
  const std::u16string path = WithoutBackslash(folder);
  // Makes each parent in turn, starting after the drive root: C:\A\B gives C:\A at i = 4, then
  // C:\A\B at i = 6. Results are ignored, since creating an existing folder fails too; the final
  // existence check decides.
  for (size_t i = 3; i <= path.size(); ++i)
    if (i == path.size() || path[i] == u'\\') CreateOwnerOnlyFolder(path.substr(0, i));
  return LogFolderExists(folder);
}

void* LogFileCreate(const std::u16string& folder, const std::u16string& name) {
  if (!folder.empty() && !LogFolderExists(folder)) CreateOwnerOnlyFolder(WithoutBackslash(folder));
  // Must come before CreateFileW, which then only truncates a file whose access is already set.
  if (!PrepareOwnerOnlyFile(name)) return nullptr;
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

bool LogFileWrite(void* file, std::string_view bytes) {
  DWORD written = 0;
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return false;
  // A short write counts as a failure.
  if (written != bytes.size()) return false;
  return FlushFileBuffers(file) != FALSE;
}

void LogFileClose(void* file) { CloseHandle(file); }

bool LogFileExists(const std::u16string& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool LogFolderExists(const std::u16string& folder) {
  const DWORD attributes = GetFileAttributesW(WithoutBackslash(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CannotWriteToLogFolder(const std::u16string& folder) {
  const std::u16string path = WithoutBackslash(folder);
  if (!LogFolderExists(folder)) {
    // CreateDirectoryW makes one level only, so a folder whose parent is missing counts as not
    // writable.
    if (!CreateDirectoryW(path.c_str(), nullptr)) return true;
    return !RemoveDirectoryW(path.c_str());
  }
  if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) return true;
  const std::u16string probe =
      path + KxFormat(u"\\kxl%u_%llu.tmp", static_cast<unsigned>(GetCurrentThreadId()),
                      static_cast<unsigned long long>(GetTickCount64()));
  // CREATE_NEW fails on an existing name, so the probe cannot overwrite a file.
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return !DeleteFileW(probe.c_str());
}
