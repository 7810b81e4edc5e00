/*
 * Reads and changes INI-style files through the Windows private profile calls. A call maps the
 * file name to a host path, loads the whole file and leaves parsing and editing to the functions
 * of profile_lines.h. Reads copy their result into the caller's buffer; writes join the lines
 * again and swap in a new file by rename. Both sides load under one mutex, and a writer keeps it
 * until the swap, so two writers in this process cannot lose each other's change.
 */
#include "kx/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "kx/hresult.h"
#include "kx/text.h"
#include "last_error.h"
#include "path_map.h"
#include "profile_lines.h"

namespace kx::sys {
namespace {

constexpr off_t kMaxProfileBytes = 16 << 20;

// One writer at a time in this process: a change reads the file and replaces it whole.
std::mutex& ProfileMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

bool HostProfilePath(LPCWSTR file_name, std::string* host, DWORD* error) {
  std::u16string path = file_name;
  // A bare name belongs to the Windows folder, not the current directory: "app.ini" means
  // C:\Windows\app.ini, while ".\app.ini" is relative.
  if (path.find_first_of(u"\\/:") == std::u16string::npos) path = u"C:\\Windows\\" + path;
  return HostPathOf(path, host, error);
}

// The file's bytes; false with the error when it is missing, unreadable or too large.
bool ReadProfileFile(const std::string& host, std::string* bytes, DWORD* error) {
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = ErrorFromErrno(errno, host);
    return false;
  }
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxProfileBytes;
  *error = ok ? ERROR_SUCCESS : ERROR_INVALID_DATA;
  char buffer[8192];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      *error = ERROR_READ_FAULT;
    }
    if (n <= 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
    // The file may have grown since fstat, so the limit is checked again on what was actually
    // read.
    if (bytes->size() > static_cast<size_t>(kMaxProfileBytes)) {
      ok = false;
      *error = ERROR_INVALID_DATA;
    }
  }
  close(fd);
  return ok;
}

// Writes a temporary file beside the target and renames it over it.
DWORD ReplaceProfileFile(const std::string& host, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  // The process id and the counter keep names apart between processes and calls. The file sits in
  // the target's folder because rename cannot cross file systems.
  const std::string temp = host + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".tmp";
  struct stat old {};
  const mode_t mode = stat(host.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0666;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return ErrorFromErrno(errno, temp);
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // write may take only part of the data, so each round goes on from `done`.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the target name on
  // incomplete contents.
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), host.c_str()) != 0) {
    const int failure = errno;
    unlink(temp.c_str());
    return ok ? ErrorFromErrno(failure, host) : ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

// Returns the length without the terminator and needs a `size` of at least 1. With size 4,
// "abcdef" is cut to "abc" and 3 is returned.
DWORD CopyValue(std::u16string_view value, LPWSTR buffer, DWORD size) {
  const size_t length = value.size() < size ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), length * sizeof(char16_t));
  buffer[length] = 0;
  return static_cast<DWORD>(length);
}

DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR buffer, DWORD size) {
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  size_t used = 0;
  for (const std::u16string& name : names) {
    if (used + name.size() + 1 > size - 1) {
      const size_t room = size - 2 - used;
      std::memcpy(buffer + used, name.data(), room * sizeof(char16_t));
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(buffer + used, name.data(), name.size() * sizeof(char16_t));
    used += name.size();
    buffer[used++] = 0;
  }
  // One more null closes the list and is not counted: "ab" and "c" give "ab\0c\0\0" and 5.
  buffer[used] = 0;
  return static_cast<DWORD>(used);
}

}  // namespace
}  // namespace kx::sys

using namespace kx::sys;

// A null app_name asks for the section names and a null key_name for the keys of a section;
// otherwise one value is looked up. The default stands in when the file, section or key is
// missing, and the last error tells a failed read from an absent key.
DWORD GetPrivateProfileStringW(LPCWSTR app_name, LPCWSTR key_name, LPCWSTR default_value, LPWSTR buffer, DWORD size,
                               LPCWSTR file_name) {
  if (!buffer || size == 0) return 0;
  std::u16string fallback = default_value ? default_value : u"";
  while (!fallback.empty() && fallback.back() == u' ') fallback.pop_back();
  std::string host;
  std::string bytes;
  DWORD error = ERROR_INVALID_PARAMETER;
  bool read = false;
  if (file_name) {
    std::lock_guard lock(ProfileMutex());
    read = HostProfilePath(file_name, &host, &error) && ReadProfileFile(host, &bytes, &error);
  }
  const ProfileText text = read ? SplitProfileText(bytes) : ProfileText{};
  if (!app_name || !key_name) {
    const std::u16string_view section = app_name ? app_name : u"";
    SetLastError(read ? ERROR_SUCCESS : error);
    return CopyList(ListProfileNames(text, app_name ? &section : nullptr), buffer, size);
  }
  const std::optional<std::u16string> value = read ? FindProfileValue(text, app_name, key_name) : std::nullopt;
  SetLastError(value ? ERROR_SUCCESS : (read ? ERROR_FILE_NOT_FOUND : error));
  return CopyValue(value ? *value : fallback, buffer, size);
}

// A null value removes the key, and a null key_name removes the whole section.
BOOL WritePrivateProfileStringW(LPCWSTR app_name, LPCWSTR key_name, LPCWSTR value, LPCWSTR file_name) {
  if (!app_name || !file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(ProfileMutex());
  std::string host;
  std::string bytes;
  DWORD error = 0;
  if (!HostProfilePath(file_name, &host, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (!ReadProfileFile(host, &bytes, &error)) {
    // Only a missing file counts as empty. Going on after another error would replace contents
    // that could not be read.
    if (error != ERROR_FILE_NOT_FOUND) {
      SetLastError(error);
      return FALSE;
    }
    if (!key_name || !value) return TRUE;  // nothing to remove
    bytes.clear();
  }
  ProfileText text = SplitProfileText(bytes);
  const std::u16string_view key = key_name ? key_name : u"";
  const std::u16string_view newValue = value ? value : u"";
  ChangeProfileText(text, app_name, key_name ? &key : nullptr, value ? &newValue : nullptr);
  const std::string changed = JoinProfileText(text);
  // An unchanged text skips the rewrite. Joining ends every line with a line feed, so a file whose
  // last line lacks one differs here even without an edit.
  if (changed == bytes) return TRUE;
  error = ReplaceProfileFile(host, changed);
  SetLastError(error);
  return error == ERROR_SUCCESS;
}
