// Case-insensitive name matching as the designed platform's object names use it: each UTF-16
// unit is compared by its simple upper-case mapping.
#pragma once

#include <string>
#include <string_view>

#include "kx/text.h"

namespace kx::sys {

inline std::u16string FoldCase(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = KxCharUpper(c);
  return folded;
}

inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && KxCharUpper(a[i]) != KxCharUpper(b[i])) return false;
  return true;
}

}  // namespace kx::sys
