// Changing the groups of a permission mask (see hex_mask.h for the format).
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Sets (value '1') or clears (value '0') one group. The mask is widened with "0" digits to hold
// the group; after a clear, trailing "0" digits go while more than one digit remains. Returns
// true when the mask changed; false, with the mask as it was, when the group already had that
// state, or for a group outside 0 to kMaskGroupLimit - 1, a value other than '0' and '1' or a
// mask with a character that is no digit. Traces each call to the debugger output.
bool ModifyPermissionForGroupInMask(CBstr& mask, int group, WCHAR value);

// Writes the bits of number into groups 0 up to its highest set bit (group 0 alone for 0, all 32
// for a negative number); higher groups keep their state. False, with the mask as it was, for a
// mask with a character that is no digit.
[[nodiscard]] bool LongToHexMask(LONG number, CBstr& mask);

}  // namespace Global
