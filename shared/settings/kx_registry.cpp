/*
 * Reads and writes registry values through one key handle that the object owns and closes. OpenKey
 * has to succeed first: without a handle a text reads as "", while integer reads and both writes
 * raise. The registry calls take zero-terminated names, so the views passed in are copied to
 * strings before use. Failed value calls go through Raise, which puts the value's name in the
 * message, whereas OpenKey reports by its result.
 */
#include "settings/kx_registry.h"

#include <vector>

#include "kx/format.h"
#include "kx/hresult.h"
#include "text/exceptions.h"

namespace {

[[noreturn]] void Raise(const char16_t* format, std::u16string_view name) {
  throw Exception(KxFormat(format, std::u16string(name).c_str()));
}

}  // namespace

TKxRegistry::TKxRegistry(REGSAM access) : access_(access) {}

TKxRegistry::~TKxRegistry() { CloseKey(); }

void TKxRegistry::SetRootKey(HKEY root) {
  // OpenKey prefers an open key to the root, so a key kept here would go on being the parent of
  // relative paths.
  CloseKey();
  root_ = root;
}

bool TKxRegistry::OpenKey(std::u16string_view path, bool create) {
  HKEY parent = root_;
  if (!path.empty() && path.front() == u'\\')
    path.remove_prefix(1);
  else if (key_)
    parent = key_;
  const std::u16string subKey(path);
  HKEY opened = nullptr;
  const LSTATUS status = create ? RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_,
                                                  nullptr, &opened, nullptr)
                                : RegOpenKeyExW(parent, subKey.c_str(), 0, access_, &opened);
  if (status != ERROR_SUCCESS) return false;
  // The old key is closed only now: it may be the parent of the one just opened, and a failed open
  // has to leave it in place.
  CloseKey();
  key_ = opened;
  return true;
}

void TKxRegistry::CloseKey() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

bool TKxRegistry::ValueExists(std::u16string_view name) const {
  if (!key_) return false;
  return RegQueryValueExW(key_, std::u16string(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::u16string TKxRegistry::ReadString(std::u16string_view name) const {
  const std::u16string valueName(name);
  DWORD type = 0;
  DWORD bytes = 0;
  // Any failure of this first query counts as a missing value; only a wrong type or a failed
  // second query raises.
  if (!key_ || RegQueryValueExW(key_, valueName.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) Raise(u"Invalid data type for '%s'", name);
  std::vector<char16_t> text(bytes / sizeof(char16_t) + 1, 0);
  if (RegQueryValueExW(key_, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
      ERROR_SUCCESS)
    Raise(u"Failed to get data for '%s'", name);
  return std::u16string(text.data());
}

int32_t TKxRegistry::ReadInteger(std::u16string_view name) const {
  DWORD type = 0;
  DWORD value = 0;
  DWORD bytes = sizeof value;
  // The buffer holds four bytes. A text "1" fits with its terminator and is stopped by the type
  // check below, while a longer text fails here with the other message.
  if (!key_ || RegQueryValueExW(key_, std::u16string(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                &bytes) != ERROR_SUCCESS)
    Raise(u"Failed to get data for '%s'", name);
  if (type != REG_DWORD || bytes != sizeof value) Raise(u"Invalid data type for '%s'", name);
  return static_cast<int32_t>(value);
}

void TKxRegistry::WriteString(std::u16string_view name, std::u16string_view value) {
  const std::u16string text(value);
  // The size counts the terminator: "ab" is stored as 6 bytes.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  if (!key_ || RegSetValueExW(key_, std::u16string(name).c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(text.c_str()), bytes) != ERROR_SUCCESS)
    Raise(u"Failed to set data for '%s'", name);
}

void TKxRegistry::WriteInteger(std::u16string_view name, int32_t value) {
  const DWORD data = static_cast<DWORD>(value);
  if (!key_ || RegSetValueExW(key_, std::u16string(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                              sizeof data) != ERROR_SUCCESS)
    Raise(u"Failed to set data for '%s'", name);
}
