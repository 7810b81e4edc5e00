/*
 * Compares and merges two masks position by position from the left, so equal indexes mean the same
 * groups whatever the lengths. OR and AND check both masks first and then share Combine, whose
 * table lookup needs valid digits.
 */
#include "runtime/permissions/hex_mask_combine.h"

#include "kx/text.h"
#include "runtime/permissions/hex_mask.h"

namespace Global {

namespace {

const WCHAR kDigits[] = u"0123456789ABCDEF";

int DigitAt(const WCHAR* mask, int length, int index) { return index < length ? HexMaskDigitValue(mask[index]) : 0; }

// The digits of a OR b (or a AND b) up to the longer length.
CBstr Combine(const WCHAR* a, const WCHAR* b, bool both) {
  int la = lstrlenW(a);
  int lb = lstrlenW(b);
  int length = la > lb ? la : lb;
  CBstr digits;
  for (int i = 0; i < length; ++i) {
    int x = DigitAt(a, la, i);
    int y = DigitAt(b, lb, i);
    digits += kDigits[both ? (x & y) : (x | y)];
  }
  return digits;
}

}  // namespace

bool HexMasksIntersect(const WCHAR* a, const WCHAR* b) {
  if (!a || !b) return false;
  for (int i = 0; a[i] && b[i]; ++i) {
    int x = HexMaskDigitValue(a[i]);
    int y = HexMaskDigitValue(b[i]);
    // An invalid character reads as -1, which has all bits set and would match any group without
    // the tests for above 0.
    if (x > 0 && y > 0 && (x & y)) return true;
  }
  return false;
}

bool HexMasksNotBothZero(const WCHAR* a, const WCHAR* b) {
  // A null, an empty text or "00" does not count as zero here.
  auto isZero = [](const WCHAR* m) { return m && m[0] == u'0' && m[1] == 0; };
  return !(isZero(a) && isZero(b));
}

bool HexMaskOr(const WCHAR* a, const WCHAR* b, CBstr& result) {
  if (!a) a = u"";
  if (!b) b = u"";
  if (!IsValidHexMask(a) || !IsValidHexMask(b)) return false;
  result += Combine(a, b, false);
  return true;
}

bool HexMaskAnd(const WCHAR* a, const WCHAR* b, CBstr& result) {
  if (!a) a = u"";
  if (!b) b = u"";
  if (!IsValidHexMask(a) || !IsValidHexMask(b)) return false;
  CBstr digits = Combine(a, b, true);
  // Drops one zero at most: "88" AND "80" gives "80", stored as "8", while "800" AND "800" keeps
  // "80".
  if (digits.GetLength() >= 2 && digits[digits.GetLength() - 1] == u'0') digits.CutRight(1);
  result += digits;
  return true;
}

}  // namespace Global
