/*
 * Reads group masks digit by digit, with the leftmost digit holding the lowest ids and the highest
 * bit of each digit its first group. Characters that are no digits count as empty in the readers;
 * only IsValidHexMask rejects them.
 */
#include "runtime/permissions/hex_mask.h"

#include "kx/text.h"

namespace Global {

int HexMaskDigitValue(WCHAR digit) {
  if (digit >= u'0' && digit <= u'9') return digit - u'0';
  if (digit >= u'A' && digit <= u'F') return digit - u'A' + 10;
  if (digit >= u'a' && digit <= u'f') return digit - u'a' + 10;
  return -1;
}

bool IsValidHexMask(const WCHAR* mask) {
  if (!mask) return false;
  for (const WCHAR* p = mask; *p; ++p)
    if (HexMaskDigitValue(*p) < 0) return false;
  return true;
}

namespace {

// The groups of one digit; no digit holds none.
int Groups(WCHAR digit) {
  int value = HexMaskDigitValue(digit);
  return value < 0 ? 0 : value;
}

}  // namespace

bool IsBitSetInHexMask(const WCHAR* mask, int n) {
  if (!mask || n < 0) return false;
  int index = n / 4;
  if (index >= lstrlenW(mask)) return false;
  // For group 6 the digit is at index 1 and the bit is 8 >> 2 = 2.
  return (Groups(mask[index]) & (8 >> (n % 4))) != 0;
}

bool HexMaskFirstBitSet(const WCHAR* mask) { return mask && *mask && IsBitSetInHexMask(mask, 0); }

LONG HexMaskToLong(const WCHAR* mask) {
  if (!mask) return 0;
  uint32_t number = 0;
  for (int i = 0; i < 8 && mask[i]; ++i) {
    int digit = Groups(mask[i]);
    // The bit order is reversed within each digit: "81" sets bits 0 and 7, giving 129, not 0x81.
    for (int k = 0; k < 4; ++k)
      if (digit & (8 >> k)) number |= 1u << (4 * i + k);
  }
  return static_cast<LONG>(number);
}

bool HexMaskDiffersFromLong(const WCHAR* mask, LONG number) {
  if (!mask) return number != 0;
  int length = lstrlenW(mask);
  // The number covers only eight digits, so any later character other than "0" already means a
  // difference.
  for (int i = 8; i < length; ++i)
    if (mask[i] != u'0') return true;
  return HexMaskToLong(mask) != number;
}

void HexMaskToGroupIds(const WCHAR* mask, std::vector<LONG>& ids) {
  if (!mask) return;
  for (int i = 0; mask[i]; ++i) {
    int digit = Groups(mask[i]);
    for (int k = 0; k < 4; ++k)
      if (digit & (8 >> k)) ids.push_back(4 * i + k);
  }
}

}  // namespace Global
