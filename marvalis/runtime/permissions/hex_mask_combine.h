// Combining two group permission masks (see hex_mask.h for the format).
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// True when a group lies in both masks, comparing the digits present in both texts.
bool HexMasksIntersect(const WCHAR* a, const WCHAR* b);
// False only when both texts are exactly "0".
bool HexMasksNotBothZero(const WCHAR* a, const WCHAR* b);
// Appends the digits of (a OR b) up to the longer length, missing digits counting as "0". False
// (result untouched) when a mask has a character that is no digit.
[[nodiscard]] bool HexMaskOr(const WCHAR* a, const WCHAR* b, CBstr& result);
// Appends the digits of (a AND b) up to the longer length, less a last "0" digit when there are
// at least two. False (result untouched) when a mask has a character that is no digit.
[[nodiscard]] bool HexMaskAnd(const WCHAR* a, const WCHAR* b, CBstr& result);

}  // namespace Global
