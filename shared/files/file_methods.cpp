/*
 * Answers questions about files, folders and versions through Windows API calls and keeps no state
 * between calls. The folder functions build on each other: IsFolderReadOnly makes a missing folder
 * through ForceDirectories, which lets DirectoryExists decide whether it succeeded.
 * CompareVersions takes its numbers from VersionParts and falls back to comparing the texts.
 * AddBackslash and RemoveBackslash bring folder paths into the form that the calls and the results
 * need.
 */
#include "files/file_methods.h"

#include <vector>

#include "kx/environment.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/handle.h"
#include "kx/text.h"
#include "kx/version_info.h"
#include "text/string_methods.h"

namespace {

std::u16string WithBackslash(const char16_t* text, UINT length) {
  return AddBackslash(std::u16string_view(text, length));
}

// The parts of a version; false when one of the taken parts is not a number.
bool VersionParts(std::u16string_view text, std::u16string_view separator, bool fourParts, int32_t (&parts)[4]) {
  // Missing parts stay 0, so "2" compares equal to "2.0". Parts past the taken count are not
  // looked at: with two parts taken, "1.2.x" still counts as numeric.
  StringList entries;
  SplitString(text, separator, entries);
  if (entries.empty()) return false;
  const size_t taken = fourParts ? 4 : 2;
  for (size_t i = 0; i < 4; ++i) parts[i] = 0;
  for (size_t i = 0; i < taken && i < entries.size(); ++i)
    if (!TryStrToInt(entries[i], parts[i])) return false;
  return true;
}

}  // namespace

std::u16string GetFileVersion(std::u16string_view fileName) {
  const std::u16string name(fileName);
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), nullptr);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, block.data())) return {};
  void* text = nullptr;
  UINT length = 0;
  // Only the 040904B0 string table is asked, so a version text stored under another table gives
  // "". The returned pointer leads into block, which must outlive the copy made below.
  if (!VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &text, &length) || !text) return {};
  const std::u16string version(static_cast<const char16_t*>(text), length > 0 ? length - 1 : 0);
  int32_t parts[4] = {};
  StringList entries;
  SplitString(version, u".", entries);
  // Anything but exactly four non-negative numbers counts as no version, so "1.2.3" gives "".
  if (entries.size() != 4) return {};
  for (size_t i = 0; i < 4; ++i)
    if (!TryStrToInt(entries[i], parts[i]) || parts[i] < 0) return {};
  return KxFormat(u"%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
}

std::u16string GetTempDir() {
  char16_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // When the buffer is too small the call returns the size it needs, so a length above MAX_PATH
  // means that the buffer holds no usable path.
  return length > 0 && length <= MAX_PATH ? WithBackslash(buffer, length) : std::u16string();
}

std::u16string GetWindowsDir() {
  char16_t buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  return length > 0 && length <= MAX_PATH ? WithBackslash(buffer, length) : std::u16string();
}

bool IsFileReadOnly(std::u16string_view path) {
  const DWORD attributes = GetFileAttributesW(std::u16string(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool IsFolderReadOnly(std::u16string_view folder) {
  const std::u16string path = RemoveBackslash(folder);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (attributes & FILE_ATTRIBUTE_READONLY) return true;
    char16_t probe[MAX_PATH + 1] = {};
    // Passing 0 as the unique number makes the call create the file, which tests real write
    // access; the attribute alone says nothing about access rights.
    if (GetTempFileNameW(path.c_str(), u"kxs", 0, probe) == 0) return true;
    return !DeleteFileW(probe);
  }
  // Missing: made with every missing parent, then the folder itself removed again.
  if (!ForceDirectories(path)) return true;
  return !RemoveDirectoryW(path.c_str());
}

bool DirectoryExists(std::u16string_view path) {
  const DWORD attributes = GetFileAttributesW(std::u16string(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(std::u16string_view folder) {
  const std::u16string path = RemoveBackslash(folder);
  if (path.empty()) return false;
  // Creates the parents from the top down. For "C:\a\b" the backslash after the colon is skipped,
  // "C:\a" is made here and the full path after the loop. The second backslash of a UNC prefix is
  // skipped too.
  for (size_t at = path.find(u'\\', 1); at != std::u16string::npos; at = path.find(u'\\', at + 1))
    if (at > 0 && path[at - 1] != u':' && path[at - 1] != u'\\') CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
  // The results of CreateDirectoryW are ignored because it also fails for a folder that already
  // exists; only the final state counts.
  return DirectoryExists(path);
}

void ListSubfolders(std::u16string_view folder, StringList& list) {
  WIN32_FIND_DATAW found{};
  // A blank folder leaves just "*", which lists the current directory.
  HANDLE find = FindFirstFileW((AddBackslash(folder) + u"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::u16string name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != u"." && name != u"..") list.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

int32_t CompareVersions(std::u16string_view a, std::u16string_view b, std::u16string_view separator, bool fourParts) {
  // Needed as soon as either text has a part that is not a number. Numeric comparison puts "1.10"
  // above "1.9", which a text comparison would not.
  const int32_t fallback = lstrcmpiW(std::u16string(a).c_str(), std::u16string(b).c_str());
  int32_t first[4];
  int32_t second[4];
  if (!VersionParts(a, separator, fourParts, first) || !VersionParts(b, separator, fourParts, second)) return fallback;
  for (size_t i = 0; i < (fourParts ? 4u : 2u); ++i)
    if (first[i] != second[i]) return first[i] < second[i] ? -1 : 1;
  return 0;
}

uint32_t GetVurizureId() {
  OSVERSIONINFOW info{};
  // The query fails unless the structure's size is filled in first.
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExW(&info) ? info.dwPlatformId : 1;
}

std::u16string AddBackslash(std::u16string_view path) {
  // Trimming comes first so that trailing blanks cannot hide an existing backslash. A blank path
  // stays empty instead of turning into "\", the root of the current drive.
  std::u16string result = TrimRightDBCS(path);
  if (result.empty()) return result;
  // The trail of a double-unit character is a low surrogate, never a backslash.
  if (result.back() != u'\\') result += u'\\';
  return result;
}

std::u16string RemoveBackslash(std::u16string_view path) {
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  return std::u16string(path);
}
