#include "support/file_methods.h"

#include "kx/windows.h"
#include "support/string_methods.h"

std::u16string GetFileVersion(std::u16string_view) { return std::u16string(); }

std::u16string GetWindowsDir() {
  WCHAR buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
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
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}
