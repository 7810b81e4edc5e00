/*
 * Reads version, folder and attribute facts from the Windows API and edits the trailing backslash
 * of path texts. The functions share no state. A failed system call comes back as an empty text or
 * false, so a caller cannot tell a missing file from one without the information.
 */
#include "support/file_methods.h"

#include <cstring>
#include <vector>

#include "kx/format.h"
#include "kx/version_info.h"
#include "kx/windows.h"
#include "support/string_methods.h"

std::u16string GetFileVersion(std::u16string_view path) {
  const std::u16string file(path);
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
  if (size == 0) return std::u16string();
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return std::u16string();
  void* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &length) || length < 4)
    return std::u16string();
  WORD ids[2];
  std::memcpy(ids, translation, sizeof ids);
  // The first translation entry names the string table: ids 0x0409 and 0x04B0 give
  // \StringFileInfo\040904B0\FileVersion.
  const std::u16string name = KxFormat(u"\\StringFileInfo\\%04X%04X\\FileVersion", ids[0], ids[1]);
  void* text = nullptr;
  if (!VerQueryValueW(block.data(), name.c_str(), &text, &length) || length == 0) return std::u16string();
  // The length counts the terminating NUL, which is left out.
  return std::u16string(static_cast<const WCHAR*>(text), length - 1);
}

std::u16string GetWindowsDir() {
  WCHAR buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  // A result above MAX_PATH is the size needed, not the length written.
  if (length == 0 || length > MAX_PATH) return std::u16string();
  return AddBackslash(std::u16string_view(buffer, length));
}

std::u16string ShortPathName(std::u16string_view path) { return std::u16string(path); }

std::u16string AddBackslash(std::u16string_view path) {
  size_t end = path.size();
  while (end > 0 && IsBlankChar(path[end - 1])) --end;
  std::u16string result(path.substr(0, end));
  if (!result.empty() && result.back() != u'\\') result.push_back(u'\\');
  return result;
}

std::u16string RemoveBackslash(std::u16string_view path) {
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  return std::u16string(path);
}

bool IsReadOnlyFolder(std::u16string_view path) {
  const std::u16string zero_terminated(path);
  const DWORD attributes = GetFileAttributesW(zero_terminated.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as read-only.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
