// Group permission masks: texts of upper-case hexadecimal digits in which digit i holds the
// groups 4i to 4i+3, group 4i being the digit's bit of value 8 and group 4i+3 its bit of value 1
// ("8" is group 0 alone, "1" group 3, "01" group 7). A position beyond the text counts as "0";
// "0" alone is the empty mask. A lower-case digit is read as its upper-case digit; any other
// character is no digit: it holds no group, and the helpers that change masks refuse a mask
// that has one.
#pragma once

#include <vector>

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Masks have room for this many groups (ids 0 to 511, 128 digits).
const int kMaskGroupLimit = 512;

// The value of a mask digit, or -1 for a character that is no digit.
int HexMaskDigitValue(WCHAR digit);
// True when every character of the mask is a digit.
bool IsValidHexMask(const WCHAR* mask);

// True when group n is in the mask; false for n below 0 or beyond the mask's digits.
bool IsBitSetInHexMask(const WCHAR* mask, int n);
// True when the mask is not empty and group 0 is in it.
bool HexMaskFirstBitSet(const WCHAR* mask);
// Groups 0 to 31 of the first eight digits as a number: group n is bit n.
LONG HexMaskToLong(const WCHAR* mask);
// True when a digit after the eighth is not "0", or HexMaskToLong differs from number.
bool HexMaskDiffersFromLong(const WCHAR* mask, LONG number);
// Appends the id of every group in the mask, in increasing order.
void HexMaskToGroupIds(const WCHAR* mask, std::vector<LONG>& ids);

}  // namespace Global
