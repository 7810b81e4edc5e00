// Small registry helpers of the COM runtime: texts of keys under HKEY_CLASSES_ROOT.
#pragma once

#include <string>

#include "kx/registry.h"

namespace kx_com_detail {

// The braced text of a GUID.
std::u16string GuidText(REFGUID guid);
// The default (or named) text value of root\subkey; false when the key or value is missing or
// not a text.
bool ReadText(HKEY root, const std::u16string& subkey, const char16_t* value_name, std::u16string* text);

}  // namespace kx_com_detail
