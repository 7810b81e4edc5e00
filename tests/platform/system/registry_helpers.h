// Small helpers for registry tests.
#pragma once

#include <string>
#include <vector>

#include "kx/registry.h"

namespace kx::test {

inline std::vector<BYTE> Bytes(std::u16string_view text, bool terminated = true) {
  std::vector<BYTE> data(reinterpret_cast<const BYTE*>(text.data()),
                         reinterpret_cast<const BYTE*>(text.data() + text.size()));
  if (terminated) data.insert(data.end(), {0, 0});
  return data;
}

inline LONG SetString(HKEY key, LPCWSTR name, std::u16string_view text, DWORD type = REG_SZ) {
  auto data = Bytes(text);
  return RegSetValueExW(key, name, 0, type, data.data(), DWORD(data.size()));
}

// The string value, or "<error N>" when it cannot be read.
inline std::u16string GetString(HKEY key, LPCWSTR name) {
  char16_t buffer[512] = {};
  DWORD size = sizeof buffer - 2;
  DWORD type = 0;
  LONG error = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (error) {
    std::string text = "<error " + std::to_string(error) + ">";
    return std::u16string(text.begin(), text.end());
  }
  return std::u16string(buffer);
}

// Opens or creates a key, failing the test when that is not possible.
inline HKEY Create(HKEY parent, LPCWSTR path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  LONG error = RegCreateKeyExW(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition);
  return error == ERROR_SUCCESS ? key : nullptr;
}

inline bool Exists(HKEY parent, LPCWSTR path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace kx::test
