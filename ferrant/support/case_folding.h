// Lower-casing of names for comparison and storage. The ANSI code page is UTF-8, so the system's
// file-name rules apply to each UTF-16 unit; ASCII, the common case, is folded inline.
#pragma once

#include <string>

char16_t LowerCaseNonAscii(char16_t c);

inline char16_t LowerCaseUnit(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return LowerCaseNonAscii(c);
}

inline void LowerCaseInPlace(std::u16string& text) {
  for (char16_t& c : text) c = LowerCaseUnit(c);
}
