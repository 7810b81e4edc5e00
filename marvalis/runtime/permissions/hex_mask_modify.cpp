#include "runtime/permissions/hex_mask_modify.h"

#include "runtime/permissions/hex_mask.h"
#include "runtime/system/temp_files.h"

namespace Global {

namespace {

const WCHAR kModifyDigits[] = u"0123456789ABCDEF";

}  // namespace

bool ModifyPermissionForGroupInMask(CBstr& mask, int group, WCHAR value) {
  DebugTrace(u"[Zel]     ModifyPermissionForGroupInMask: modify mask of group %d by new value %c (current mask %s)",
             group, static_cast<int>(value), mask.GetString());
  if (group < 0 || group >= kMaskGroupLimit || (value != u'0' && value != u'1')) return false;
  if (!IsValidHexMask(mask.GetString())) return false;

  CBstr work(mask);
  work.MakeUpper();  // masks are written in upper case
  int index = group / 4;
  while (work.GetLength() < index + 1) work += u'0';
  int bit = 8 >> (group % 4);
  int digit = HexMaskDigitValue(work[index]);
  bool set = value == u'1';
  if (((digit & bit) != 0) == set) return false;

  int bitNumber = 3 - group % 4;
  if (set) {
    DebugTrace(u"[Zel]         Modify.. set mask byte %d, bit %d <-- 1", index, bitNumber);
    work.SetAt(index, kModifyDigits[digit + bit]);
  } else {
    DebugTrace(u"[Zel]         Modify.. set mask byte %d, bit %d <-- 0", index, bitNumber);
    work.SetAt(index, kModifyDigits[digit - bit]);
    int length = work.GetLength();
    while (length > 1 && work[length - 1] == u'0') --length;
    work = work.Left(length);
  }
  mask = work;
  return true;
}

bool LongToHexMask(LONG number, CBstr& mask) {
  if (!IsValidHexMask(mask.GetString())) return false;
  uint32_t bits = static_cast<uint32_t>(number);
  int highest = 0;
  for (int n = 31; n >= 0; --n) {
    if (bits & (1u << n)) {
      highest = n;
      break;
    }
  }
  for (int n = 0; n <= highest; ++n) ModifyPermissionForGroupInMask(mask, n, (bits & (1u << n)) ? u'1' : u'0');
  return true;
}

}  // namespace Global
