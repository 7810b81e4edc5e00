// The in-memory form of a registry hive.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kx/types.h"

namespace kx::sys {

struct RegistryValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegistryKey {
  std::u16string name;  // as created
  uint64_t last_write = 0;  // FILETIME value
  std::map<std::u16string, std::unique_ptr<RegistryKey>> subkeys;  // by folded name: listing order
  std::vector<RegistryValue> values;  // creation order

  RegistryKey* FindSubkey(std::u16string_view name) const;
  RegistryValue* FindValue(std::u16string_view name);
  const RegistryValue* FindValue(std::u16string_view name) const;
};

// The text form of a hive (see registry_format.cpp). Parse returns null on malformed text.
std::string FormatHive(const RegistryKey& root);
std::unique_ptr<RegistryKey> ParseHive(std::string_view text);

}  // namespace kx::sys
