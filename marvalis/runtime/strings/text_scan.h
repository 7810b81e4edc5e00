// The white space the string class trims and the record reader skips.
#pragma once

#include "kx/types.h"

namespace text_scan {

// The white space of texts and records: TAB, LF, VT, FF, CR and space.
inline bool IsBlank(WCHAR c) { return (c >= 9 && c <= 13) || c == 32; }

}  // namespace text_scan
