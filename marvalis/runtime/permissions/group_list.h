// Permission masks and the customization's user groups: group ids from VARIANTs, the groups of a
// mask as a list and the mask of a list of groups.
#pragma once

#include "customization_root.h"
#include "customization_sections.h"
#include "framework_seams.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The id of the group a VARIANT names: a VT_I2 or VT_I4 number, a VT_BSTR group name (looked up
// in the customization's groups), a VT_DISPATCH group object; a by-reference value is unwrapped
// first. E_INVALIDARG for any other type or an object that is no group; the lookup's error for a
// name that is not found; an exception gives error 5000.
[[nodiscard]] HRESULT GroupIdFromVariant(const VARIANT& value, ICustomization* customization, LONG& id);

// A new plain list of the customization's group objects for every group in the mask that exists,
// in increasing id order. E_POINTER for a null output; errors of the customization and of making
// the list are returned; an exception gives error 5000.
[[nodiscard]] HRESULT MaskToGroupList(const WCHAR* mask, ICustomization* customization, IList** list);

// The mask of all groups of a list of group objects (1-based), with as many digits as the highest
// id needs; "0" for an empty list. E_INVALIDARG (mask untouched) for an item that is no group or
// a group id outside 0 to kMaskGroupLimit - 1; an exception gives error 5000.
[[nodiscard]] HRESULT GroupListToMask(IList* list, CBstr& mask);

// The mask of all groups of the customization. mask is "0" with S_OK when the groups cannot be
// reached; when the mask cannot be built, mask is "0" and the failure is returned (an error code
// is never handed out as a mask).
[[nodiscard]] HRESULT AllGroupsMask(ICustomization* customization, CBstr& mask);

}  // namespace Global
