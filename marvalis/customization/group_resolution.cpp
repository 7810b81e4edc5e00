#include "customization/group_resolution.h"

#include "KxAPIOLELib_fwd.h"
#include "customization_sections.h"
#include "kx/com/comptr.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/group_list.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_modify.h"

namespace Global {

namespace {

constexpr UINT kNotInValueSetText = 217;  // "The parameter value is not in the predefined value set."
constexpr UINT kGroupNotFoundText = 365;  // "Failed to find user group."

HRESULT GroupNotFoundError() { return MakeKxError(KxOLE_INVALID_PARAM, kGroupNotFoundText, GUID_NULL, GUID_NULL); }

// The argument's type with one level of VARIANT reference looked through.
VARTYPE PlainType(const VARIANT& value) {
  if (value.vt == (VT_VARIANT | VT_BYREF) && value.pvarVal) return value.pvarVal->vt & ~VT_BYREF;
  return value.vt & ~VT_BYREF;
}

}  // namespace

bool IsMaskGroupId(LONG id) { return id >= 0 && id < kMaskGroupLimit; }

HRESULT GroupWithoutMaskBitError() {
  return MakeKxError(KxOLE_GENERROR, kNotInValueSetText, GUID_NULL, GUID_NULL);
}

HRESULT ResolveGroupId(const VARIANT& group, ICustomization* customization, LONG& id) {
  LONG found = 0;
  if (SUCCEEDED(GroupIdFromVariant(group, customization, found))) {
    id = found;
    return S_OK;
  }
  // A name needs the groups section: while it cannot be asked, its own error says why.
  if (customization && PlainType(group) == VT_BSTR) {
    CComPtr<ICustomizationUsersGroups> groups;
    const HRESULT reach = customization->get_UsersGroups(&groups);
    if (FAILED(reach)) return reach;
  }
  return GroupNotFoundError();
}

HRESULT ResolveGroupForMaskWrite(const VARIANT& group, ICustomization* customization, LONG& id) {
  LONG found = 0;
  const HRESULT hr = ResolveGroupId(group, customization, found);
  if (FAILED(hr)) return hr;
  if (!IsMaskGroupId(found)) return GroupWithoutMaskBitError();
  id = found;
  return S_OK;
}

bool IsGroupInMask(const WCHAR* mask, LONG id) {
  return IsMaskGroupId(id) && mask && IsBitSetInHexMask(mask, static_cast<int>(id));
}

HRESULT SetGroupInMask(CBstr& mask, LONG id, bool member, bool& changed) {
  changed = false;
  if (!IsMaskGroupId(id)) return GroupWithoutMaskBitError();
  CBstr working = mask.IsEmpty() ? CBstr(u"0") : mask;
  if (!IsValidHexMask(working.GetString())) {
    return MakeKxError(KxOLE_UNEXPECTED, u"The group mask is not a hexadecimal text.", GUID_NULL, GUID_NULL);
  }
  // With a valid mask and an id in range the only "false" left is "the bit already had that state".
  changed = ModifyPermissionForGroupInMask(working, static_cast<int>(id), member ? u'1' : u'0');
  if (changed) mask = working;
  return S_OK;
}

}  // namespace Global
