// Texts of up to three numbers joined by "~".
#pragma once

#include "kx/types.h"

namespace Global {

// The decimal numbers of "a~b~c" (read as wcstol reads them); parts that are missing or hold no digits are -1, and
// a text without "~" gives `a` alone. A null text leaves all three -1.
void ParseTildeNumbers(const WCHAR* text, LONG& a, LONG& b, LONG& c);

}  // namespace Global
