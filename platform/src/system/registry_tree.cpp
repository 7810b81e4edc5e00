/*
 * Finds subkeys and values regardless of case: subkeys through the map's folded names, values by a
 * linear scan that returns the first match. Both give null when nothing matches.
 */
#include "registry_tree.h"

#include "fold_case.h"

namespace kx::sys {

RegistryKey* RegistryKey::FindSubkey(std::u16string_view name) const {
  auto found = subkeys.find(FoldCase(name));
  return found == subkeys.end() ? nullptr : found->second.get();
}

RegistryValue* RegistryKey::FindValue(std::u16string_view name) {
  for (auto& value : values)
    if (EqualsNoCase(value.name, name)) return &value;
  return nullptr;
}

const RegistryValue* RegistryKey::FindValue(std::u16string_view name) const {
  return const_cast<RegistryKey*>(this)->FindValue(name);
}

}  // namespace kx::sys
