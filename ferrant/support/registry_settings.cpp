/*
 * Reads settings from the registry and from brindle.ini, and writes them to the registry. Registry
 * reads try the current user's key first and the local machine's second, under the same section
 * path, while writes go to the current user only. RegReadData does the raw read; the string,
 * number and binary readers interpret its bytes by the value's type. The named string and ini
 * readers turn exceptions into a default or false.
 */
#include "support/registry_settings.h"

#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/hresult.h"
#include "kx/module.h"
#include "kx/module_self.h"
#include "kx/files.h"
#include "support/settings_ini.h"
#include "support/logger.h"

namespace {

std::u16string SectionPath(std::u16string_view section) {
  return std::u16string(kKxRegistryRoot) + u"\\" + std::u16string(section);
}

// Closes the key on every way out of a function. Use Put once per holder: a second call would
// overwrite the open key without closing it.
class KeyHolder {
 public:
  KeyHolder() = default;
  ~KeyHolder() {
    if (key_) RegCloseKey(key_);
  }
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  HKEY* Put() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::u16string WindowsFolder() {
  WCHAR buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  // A result above MAX_PATH is the size needed, not a length, so it counts as a failure.
  if (length == 0 || length > MAX_PATH) return {};
  std::u16string folder(buffer, length);
  if (folder.back() != u'\\') folder.push_back(u'\\');
  return folder;
}

// String types are read as little-endian UTF-16, and an odd last byte is dropped: 41 00 00 00
// gives "A". Other types are read as UTF-8 up to the first zero byte.
std::u16string TextOfData(const std::vector<uint8_t>& bytes, DWORD type) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // Only the terminating zeros go: a scrambled password may hold a zero character.
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
  }
  size_t end = 0;
  while (end < bytes.size() && bytes[end] != 0) ++end;
  return KxFromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), end));
}

// An empty string counts as not found, so an empty user value lets the machine's value through.
bool ReadText(HKEY root, std::u16string_view section, std::u16string_view name, std::u16string& text) {
  return RegReadString(root, SectionPath(section), name, text) && !text.empty();
}

}  // namespace

bool RegReadData(HKEY root, std::u16string_view keyPath, std::u16string_view name, std::vector<uint8_t>& bytes,
                 DWORD& type) {
  bytes.clear();
  KeyHolder key;
  if (RegOpenKeyExW(root, std::u16string(keyPath).c_str(), 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
    return false;
  const std::u16string valueName(name);
  DWORD size = 0;
  // The first query asks only for the size and type, the second fetches the data. A value that
  // grows in between makes the second query fail.
  if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  bytes.resize(size);
  // An existing value without data is a success with no bytes.
  if (size == 0) return true;
  if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) {
    bytes.clear();
    return false;
  }
  // The second query may return fewer bytes than the first announced.
  bytes.resize(size);
  return true;
}

bool RegReadString(HKEY root, std::u16string_view keyPath, std::u16string_view name, std::u16string& text) {
  text.clear();
  std::vector<uint8_t> bytes;
  DWORD type = REG_NONE;
  if (!RegReadData(root, keyPath, name, bytes, type)) return false;
  text = TextOfData(bytes, type);
  return true;
}

// Logs nothing on a miss, unlike TryReadDataFromBrindleReg; the logger's own settings are read
// through here before a logger exists.
std::u16string ReadKxRegistryString(std::u16string_view section, std::u16string_view name,
                                    std::u16string_view defaultValue) {
  try {
    std::u16string text;
    if (ReadText(HKEY_CURRENT_USER, section, name, text)) return text;
    if (ReadText(HKEY_LOCAL_MACHINE, section, name, text)) return text;
  } catch (...) {
  }
  return std::u16string(defaultValue);
}

bool TryReadDataFromBrindleReg(std::u16string_view section, std::u16string_view name, DWORD& type,
                               std::vector<uint8_t>& bytes) {
  try {
    const std::u16string path = SectionPath(section);
    // Any value found here ends the search, even an empty one or one of a type the caller will
    // refuse.
    if (RegReadData(HKEY_CURRENT_USER, path, name, bytes, type)) return true;
    if (RegReadData(HKEY_LOCAL_MACHINE, path, name, bytes, type)) return true;
  } catch (...) {
  }
  LogDebug(KxFormat(u"[TryReadDataFromBrindleReg](section = %s, ident = %s) failed.", std::u16string(section).c_str(),
                    std::u16string(name).c_str()));
  // The type becomes 0xFFFFFFFF on failure, so that it matches no registry type the callers test
  // for.
  type = static_cast<DWORD>(-1);
  bytes.clear();
  return false;
}

bool ReadKxRegistryDWord(std::u16string_view section, std::u16string_view name, DWORD& value) {
  value = 0;
  DWORD type = REG_NONE;
  std::vector<uint8_t> bytes;
  if (!TryReadDataFromBrindleReg(section, name, type, bytes) || type != REG_DWORD || bytes.size() != 4) return false;
  // The bytes are stored lowest first: 10 27 00 00 gives 0x2710, which is 10000.
  value = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
          (static_cast<DWORD>(bytes[3]) << 24);
  return true;
}

bool ReadKxRegistryBinary(std::u16string_view section, std::u16string_view name, std::vector<uint8_t>& bytes) {
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
  bytes.clear();
  if (!TryReadDataFromBrindleReg(section, name, type, data)) return false;
  if (type == REG_BINARY) {
    bytes = std::move(data);
    return true;
  }
  // A string value is handed over as its UTF-8 bytes without a terminator, so "AB" gives 41 42.
  // REG_EXPAND_SZ is not accepted.
  if (type == REG_SZ) {
    const std::string utf8 = KxToUtf8(TextOfData(data, type));
    bytes.assign(utf8.begin(), utf8.end());
    return true;
  }
  return false;
}

// Since reads try the user's key first, a non-empty value written here hides the machine's one.
bool WriteKxRegistryString(std::u16string_view section, std::u16string_view name, std::u16string_view value) {
  try {
    KeyHolder root;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKxRegistryRoot, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, root.Put(), nullptr) != ERROR_SUCCESS)
      return false;
    KeyHolder key;
    if (RegCreateKeyExW(root.Get(), std::u16string(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.Put(), nullptr) != ERROR_SUCCESS)
      return false;
    // The size is given explicitly so that a zero character inside the value is kept.
    const std::u16string data = std::u16string(value) + u'\0';
    // The size is in bytes and includes the terminator: "abc" is four characters, so 8 bytes.
    return RegSetValueExW(key.Get(), std::u16string(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size() * 2)) ==
           ERROR_SUCCESS;
  } catch (...) {
    return false;
  }
}

bool ReadBrindleIni(std::u16string_view section, std::u16string_view name, std::u16string& value) {
  value.clear();
  try {
    const std::u16string windows = WindowsFolder();
    if (windows.empty()) return false;
    std::u16string text;
    if (!ReadIniFileText(windows + u"brindle.ini", text)) return false;
    // An empty entry counts as missing, so ReadBrindleIniSetting then returns its default.
    return IniValue(text, section, name, value) && !value.empty();
  } catch (...) {
    value.clear();
    return false;
  }
}

std::u16string ReadBrindleIniSetting(std::u16string_view section, std::u16string_view name,
                                     std::u16string_view defaultValue) {
  std::u16string value;
  return ReadBrindleIni(section, name, value) ? value : std::u16string(defaultValue);
}

// The result keeps its trailing separator, so a file name can be appended directly; it is empty on
// failure.
std::u16string GetModuleDir() {
  WCHAR path[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(KxThisModule(), path, MAX_PATH * 4);
  // A path that does not fit is cut and reported with the full buffer size, so that length is
  // refused too.
  if (length == 0 || length >= MAX_PATH * 4) return {};
  std::u16string text(path, length);
  const size_t slash = text.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1);
}
