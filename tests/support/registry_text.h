// Reading what a registration wrote: the text of a key's default or named value ("<missing>" when
// it has none), whether a key exists, and the braced text of a GUID.
#pragma once

#include <string>

#include "kx/guid.h"
#include "kx/registry.h"

namespace kxtest {

inline std::u16string RegistryText(HKEY root, const std::u16string& key, const char16_t* name = nullptr) {
  char16_t buffer[1024] = {};
  DWORD bytes = sizeof buffer;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS) return u"<missing>";
  return buffer;
}

inline bool RegistryKeyExists(HKEY root, const std::u16string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

inline std::u16string GuidText(REFGUID guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

}  // namespace kxtest
