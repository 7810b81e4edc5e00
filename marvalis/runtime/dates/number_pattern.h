// Reading numbers out of a text by a pattern, as the "%d" patterns of the C library's scanf do,
// without the C library: "%d" reads an optional sign and decimal digits after any white space
// (a 32-bit value, clamped as wcstol clamps), white space in the pattern matches any run of
// white space (also none), every other pattern character must match itself.
#pragma once

#include "kx/types.h"

namespace Global {

// The count of numbers read before the text stopped matching the pattern (at most `max`).
int ScanNumbers(const WCHAR* text, const WCHAR* pattern, LONG* values, int max);

}  // namespace Global
