// The one way the customization's members turn a group argument into a group id, and the one rule
// every member that reads or writes a group's bit in a mask follows for the id it gets.
//
// A group argument names a user group by number (VT_I2, VT_I4), by name (through the
// customization's user groups) or as a group object, by reference too. A group that AddGroup made
// and that no commit has stored yet carries a negative id: it has no bit in any mask until the
// server gives it its own id. The mask functions answer false for such an id and leave the mask as
// it was, and their callers would read that false as "already so" (a user "already a member" of a
// group just made). So a member that writes a mask refuses such an id before any mask function
// with 1002 "The parameter value is not in the predefined value set.", and a member that reads a
// mask answers "not set" for it. The same holds for an id beyond the masks' room (512 and more).
//
// Users (membership), actions (grant and owner-only masks) and the modules section (visibility)
// all go through these functions. Thread-free: they touch only their arguments; the errors are
// published as the calling thread's error information.
#pragma once

#include "customization_root.h"
#include "kx/types.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// True for an id that has a bit in a mask: 0 to kMaskGroupLimit - 1.
bool IsMaskGroupId(LONG id);

// The refusal of a mask write for an id without a bit: 1002 (KxOLE_GENERROR) "The parameter value
// is not in the predefined value set.".
[[nodiscard]] HRESULT GroupWithoutMaskBitError();

// The id of the group the argument names, asked of customization (may be null: then only numbers
// and group objects resolve). A group that is not found, an argument of another type, or a name
// while there is no customization: 5100 (KxOLE_INVALID_PARAM) "Failed to find user group.". A name
// while the customization cannot hand out its user groups: that failure. The id may be negative
// (a group not yet committed); the two functions below say what a mask member does with it.
[[nodiscard]] HRESULT ResolveGroupId(const VARIANT& group, ICustomization* customization, LONG& id);

// ResolveGroupId for a member that writes a mask: an id without a bit answers
// GroupWithoutMaskBitError.
[[nodiscard]] HRESULT ResolveGroupForMaskWrite(const VARIANT& group, ICustomization* customization, LONG& id);

// Whether the group's bit is set in the mask; false for an id without a bit.
bool IsGroupInMask(const WCHAR* mask, LONG id);

// Sets (member true) or clears the group's bit. S_OK with changed telling whether the mask changed
// (false: the bit already had that state). An id without a bit: GroupWithoutMaskBitError; a mask
// holding a character that is no hexadecimal digit: 5000 (KxOLE_UNEXPECTED) "The group mask is not
// a hexadecimal text."; both leave the mask as it was. An empty mask counts as "0".
[[nodiscard]] HRESULT SetGroupInMask(CBstr& mask, LONG id, bool member, bool& changed);

}  // namespace Global
