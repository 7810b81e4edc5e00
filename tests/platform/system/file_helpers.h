// Small helpers for file tests.
#pragma once

#include <string>

#include "kx/files.h"

namespace kx::test {

// Replaces any earlier content. A write that stores fewer bytes than asked counts as failure, and
// empty text succeeds with 0 bytes written.
inline bool WriteText(const std::u16string& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(file);
  return ok;
}

// The whole content, or "<missing>".
inline std::string ReadText(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text(4096, '\0');
  // Stays 0 when nothing is read, so an empty file gives an empty string, which callers can tell
  // from "<missing>".
  DWORD read = 0;
  ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr);
  CloseHandle(file);
  text.resize(read);
  return text;
}

}  // namespace kx::test
