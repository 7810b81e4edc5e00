/*
 * Answers questions about paths, the current directory, temporary names and drives. Incoming paths
 * are made absolute by FullWindowsPath; where the disk is touched, HostPathOf turns them into host
 * paths for stat or mkdir. Results go back in Windows form, mostly through CopyOut and its length
 * rule. GetTempFileNameW goes further and can create a file to reserve the name it returns.
 */
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "kx/clock.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "last_error.h"
#include "path_map.h"

namespace kx::sys {
namespace {

// The designed platform's size rule: the length when it fits, else the size needed.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  // The size must leave room for the terminator: 10 units of text with size 10 copy nothing and
  // return 11, while size 11 copies them and returns 10.
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * 2);
  buffer[text.size()] = u'\0';
  return static_cast<DWORD>(text.size());
}

// Creates each missing folder of an absolute host path, parents first: "/a/b" tries "/a", then
// "/a/b". The search starts at 1 to pass the leading slash, and the round that finds no further
// slash handles the whole path.
bool MakeFolders(const std::string& host) {
  for (size_t slash = host.find('/', 1);; slash = host.find('/', slash + 1)) {
    const std::string part = host.substr(0, slash);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Gives an empty string for a variable that is unset, empty or too long for the buffer, so
// GetTempPathW moves on to its next name in all three cases.
std::u16string Variable(const char16_t* name) {
  char16_t buffer[1024];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
  return length > 0 && length < 1024 ? std::u16string(buffer, length) : std::u16string();
}

}  // namespace
}  // namespace kx::sys

using namespace kx::sys;

DWORD GetFullPathNameW(LPCWSTR file_name, DWORD buffer_chars, LPWSTR buffer, LPWSTR* file_part) {
  std::u16string full;
  DWORD error = 0;
  if (!file_name || !FullWindowsPath(file_name, &full, &error, true)) {
    SetLastError(file_name ? error : ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD result = CopyOut(full, buffer, buffer_chars);
  // CopyOut returns exactly the length only when it copied; otherwise buffer holds no path to
  // point into and file_part is left alone.
  if (file_part && result == full.size()) {
    // For "C:\a\b.txt" the last backslash is at 4, so the file part starts at buffer + 5. A path
    // ending in a backslash has none and gives null.
    const size_t last = full.rfind(u'\\');
    *file_part = last + 1 < full.size() ? buffer + last + 1 : nullptr;
  }
  return result;
}

DWORD GetCurrentDirectoryW(DWORD buffer_chars, LPWSTR buffer) {
  return CopyOut(CurrentDirectoryPath(), buffer, buffer_chars);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  std::u16string full;
  std::string host;
  DWORD error = 0;
  if (!path || !FullWindowsPath(path, &full, &error) || !HostPathOf(full, &host, &error)) {
    SetLastError(path ? error : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) {
    SetLastError(ErrorFromErrno(errno, host));
    return FALSE;
  }
  if (!S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  // Stored only after stat has shown a folder, so a failed call keeps the previous current
  // directory.
  SetCurrentDirectoryPath(full);
  return TRUE;
}

DWORD GetTempPathW(DWORD buffer_chars, LPWSTR buffer) {
  std::u16string folder;
  // The order is the priority: the first variable with a usable value wins, even if its path then
  // fails to map.
  for (const char16_t* name : {u"TMP", u"TEMP", u"USERPROFILE", u"windir"})
    if (!(folder = Variable(name)).empty()) break;
  std::u16string full;
  std::string host;
  DWORD error = 0;
  if (folder.empty() || !FullWindowsPath(folder, &full, &error) || !HostPathOf(full, &host, &error)) {
    // With no variable found the path functions are not called and error is still 0, which selects
    // the second code.
    SetLastError(error ? error : ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  if (!MakeFolders(host)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Callers append a file name directly, so the path ends in a backslash, which the returned
  // length includes.
  if (full.back() != u'\\') full += u'\\';
  return CopyOut(full, buffer, buffer_chars);
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR temp_file_name) {
  std::u16string folder;
  std::string host;
  DWORD error = 0;
  if (!path || !temp_file_name || !FullWindowsPath(path, &folder, &error) || !HostPathOf(folder, &host, &error)) {
    SetLastError(error ? error : ERROR_INVALID_PARAMETER);
    return 0;
  }
  struct stat info {};
  if (stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  if (folder.back() != u'\\') folder += u'\\';
  // At most three units of the prefix are used: "report" becomes "rep".
  const std::u16string start = folder + std::u16string(prefix ? prefix : u"").substr(0, 3);
  auto name_for = [&](UINT number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X.TMP", number);
    std::u16string name = start;
    for (const char* c = hex; *c; ++c) name += static_cast<char16_t>(*c);
    return name;
  };
  auto publish = [&](const std::u16string& name, UINT number) -> UINT {
    // The caller passes no buffer size; MAX_PATH units, terminator included, is the limit kept
    // here.
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    std::memcpy(temp_file_name, name.c_str(), (name.size() + 1) * 2);
    return number;
  };
  // A number given by the caller only builds a name: no file is created or looked for. 0x12345
  // yields "2345.TMP" after the prefix, yet the full 0x12345 is returned.
  if (unique != 0) return publish(name_for(unique & 0xFFFF), unique);  // only the low 16 bits are used
  // Numbers 1..0xFFFF from a varying start; the file is created to reserve the name.
  const UINT first = (GetTickCount() & 0xFFFF) | 1;
  for (UINT i = 0; i < 0xFFFF; ++i) {
    // Wraps within 1..0xFFFF: with first 0xFFFF, i = 1 gives 1. Zero must not occur, as returning
    // it means failure.
    const UINT number = (first + i - 1) % 0xFFFF + 1;
    const std::u16string name = name_for(number);
    // CREATE_NEW fails when the file exists, so two callers cannot reserve the same name.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return publish(name, number);
    }
    // Only a taken name is worth another try; after other errors the last error from CreateFileW
    // stands.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return CopyOut(u"C:\\Windows", buffer, size); }

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return CopyOut(u"C:\\Windows\\System32", buffer, size); }

// Bit 0 is drive A, so bits 2 and 25 are C and Z, the same two drives GetDriveTypeW accepts.
DWORD GetLogicalDrives() { return (1u << 2) | (1u << 25); }

UINT GetDriveTypeW(LPCWSTR root_path) {
  std::u16string full;
  DWORD error = 0;
  if (!FullWindowsPath(root_path ? root_path : u"\\", &full, &error)) return DRIVE_NO_ROOT_DIR;
  return full[0] == u'C' || full[0] == u'Z' ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}
