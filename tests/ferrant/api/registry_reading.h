// Reading the registry in the API tests: default values and key presence.
#pragma once

#include <string>

#include "kx/registry.h"

namespace kxtest {

// The default value (or the named value) of a key, "<no key>" or "<no value>" when absent.
inline std::u16string ReadRegistryText(HKEY root, const std::u16string& path, const char16_t* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
  char16_t value[512] = {};
  DWORD size = sizeof value - sizeof(char16_t);
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::u16string(value) : u"<no value>";
}

inline bool RegistryKeyExists(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace kxtest
