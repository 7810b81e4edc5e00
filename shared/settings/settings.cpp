/*
 * Looks settings up in the registry, in an ini file and from the location of the module.
 * RegReadString is the base of the registry part: it opens a key, reads one value and closes the
 * key again, so no handle outlives the call. ReadRegistrySetting asks it twice and
 * GetMakerCommonFilesDir builds a folder on its answer. The functions that return bool clear their
 * output first, so it is empty whenever they return false.
 */
#include "settings/settings.h"

#include <vector>

#include "files/file_methods.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/module.h"
#include "kx/module_self.h"
#include "kx/profile.h"
#include "text/string_list.h"

bool RegReadString(HKEY root, std::u16string_view keyPath, std::u16string_view name, std::u16string& value) {
  value.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, std::u16string(keyPath).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  const std::u16string valueName(name);
  DWORD bytes = 0;
  bool found = RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, nullptr, &bytes) == ERROR_SUCCESS;
  // A value of zero bytes skips the second query and stays found, with "" as its text.
  if (found && bytes > 0) {
    std::vector<BYTE> data(bytes);
    found = RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, data.data(), &bytes) == ERROR_SUCCESS;
    if (found) {
      const size_t units = bytes / sizeof(char16_t);
      std::u16string text(units, u'\0');
      // Units are put together from bytes, low byte first, so the buffer needs no alignment; 41 00
      // gives "A". An odd last byte is dropped: 5 bytes make 2 units.
      for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
      value = text.substr(0, text.find(u'\0'));
    }
  }
  RegCloseKey(key);
  return found;
}

std::u16string ReadRegistrySetting(std::u16string_view section, std::u16string_view name,
                                   std::u16string_view defaultValue) {
  const std::u16string path = kProductKey + std::u16string(section);
  std::u16string value;
  if (RegReadString(HKEY_CURRENT_USER, path, name, value) && !value.empty()) return value;
  if (RegReadString(HKEY_LOCAL_MACHINE, path, name, value) && !value.empty()) return value;
  return std::u16string(defaultValue);
}

bool ReadIniSetting(std::u16string_view section, std::u16string_view name, std::u16string& value) {
  value.clear();
  // The profile call below gets the bare file name, which it looks up in this same Windows folder.
  if (GetFileAttributesW((GetWindowsDir() + kMakerIniFile).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  const std::u16string sectionName(section);
  const std::u16string keyName(name);
  std::vector<char16_t> buffer(1024);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length =
        GetPrivateProfileStringW(sectionName.c_str(), keyName.c_str(), u"", buffer.data(), size, kMakerIniFile);
    // A cut-off text comes back as size - 1 units, so 1023 from a buffer of 1024 means "try again
    // with 4096". At 1,048,576 units the loop stops and takes what it got.
    if (length + 1 < size || buffer.size() >= (1u << 20)) {
      value.assign(buffer.data(), length);
      break;
    }
    buffer.resize(buffer.size() * 4);
  }
  return !value.empty();
}

bool GetMakerCommonFilesDir(std::u16string& folder) {
  folder.clear();
  std::u16string common;
  if (!RegReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", u"CommonFilesDir", common) ||
      IsBlankStr(common))
    return false;
  folder = AddBackslash(common) + u"Brindle\\";
  return true;
}

std::u16string GetModuleDir() {
  char16_t name[256] = {};
  const DWORD length = GetModuleFileNameW(KxModuleOf(reinterpret_cast<const void*>(&GetModuleDir)), name, 256);
  std::u16string path(name, length < 256 ? length : 255);
  const size_t slash = path.rfind(u'\\');
  return AddBackslash(slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1));
}
