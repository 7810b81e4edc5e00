// Character-level helpers shared by the string class and the record reader.
#pragma once

#include "kx/types.h"

namespace text_scan {

// Length of a zero-terminated text; 0 for null.
inline int LengthOf(const WCHAR* text) {
  int n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// The white space of texts and records: TAB, LF, VT, FF, CR and space.
inline bool IsBlank(WCHAR c) { return (c >= 9 && c <= 13) || c == 32; }

}  // namespace text_scan
