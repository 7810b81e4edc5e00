// CCustomizationUser: the user's groups. Group arguments resolve through the shared group
// resolution against the customization of the user's project; the user's lock is taken only
// around the mask itself.
#include "KxAPIOLELib_fwd.h"
#include "customization/group_resolution.h"
#include "customization/project_customization.h"
#include "customization/session_user.h"
#include "customization/user_item.h"
#include "customization_sections.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/list_items.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/group_list.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/records/cfrec.h"

namespace {

// Both cases return the same USER_E_IN_GROUP code, so only the text tells a caller whether an add
// or a removal had nothing to do.
HRESULT NotMemberError(bool alreadyMember) {
  return Global::MakeKxError(USER_E_IN_GROUP,
                             alreadyMember ? u"The user is already a member of the specified group"
                                           : u"The user is not a member of the specified group",
                             GUID_NULL, GUID_NULL);
}

}  // namespace

HRESULT CCustomizationUser::CustomizationOfUser(CComPtr<ICustomization>& customization) {
  CBstr key;
  {
    ObjectLock lock(this);
    key = ProjectKey();
  }
  return Global::CustomizationOfProject(key, customization);
}

// The order of the checks decides which error wins: deleted user, group resolution, membership for
// a removal, the right to group 0, then the write.
HRESULT CCustomizationUser::ChangeMembership(Membership change, const VARIANT& group) {
  HRESULT hr = CheckNotDeleted();
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization> customization;
  if (FAILED(CustomizationOfUser(customization))) customization = nullptr;  // numbers resolve without it
  LONG id = -1;
  hr = Global::ResolveGroupForMaskWrite(group, customization, id);
  if (FAILED(hr)) return hr;
  const bool add = change == Membership::kAdd;
  // Only a removal tests membership before the group 0 right. Taking group 0 from a user who lacks
  // it therefore reports the missing membership, while adding group 0 without the right reports
  // the permission error even if the user already has it.
  if (!add) {
    ObjectLock lock(this);
    if (!Global::IsGroupInMask(groupMask_.GetString(), id)) return NotMemberError(false);
  }
  if (id == 0 && !Global::HexMaskFirstBitSet(Global::SessionUserOf(LinkCopy()).groupMask.GetString())) {
    return Global::MakeKxError(FIELD_E_NO_PERMISSION, u"You do not have the required permissions to get customization object.",
                               GUID_NULL, GUID_NULL);
  }
  ObjectLock lock(this);
  bool changed = false;
  hr = Global::SetGroupInMask(groupMask_, id, add, changed);
  if (FAILED(hr)) return hr;
  // An unchanged mask means the bit already had the requested value. For an add this is the only
  // membership test; for a removal it catches another thread clearing the bit after the earlier
  // check released the lock. The user is not marked updated then.
  if (!changed) return NotMemberError(add);
  updated_ = VARIANT_TRUE;
  return S_OK;
}

HRESULT CCustomizationUser::AddToGroup(VARIANT Group) {
  return KxMethod(this, "AddToGroup", [&]() -> HRESULT { return ChangeMembership(Membership::kAdd, Group); });
}

HRESULT CCustomizationUser::RemoveFromGroup(VARIANT Group) {
  return KxMethod(this, "RemoveFromGroup", [&]() -> HRESULT { return ChangeMembership(Membership::kRemove, Group); });
}

// Gives FALSE with S_OK for an unknown group, so a caller cannot tell it from a group the user is
// not in. Unlike a membership change, it also answers for a deleted user.
HRESULT CCustomizationUser::InGroup(const VARIANT& group, VARIANT_BOOL& in) {
  in = VARIANT_FALSE;
  CComPtr<ICustomization> customization;
  if (FAILED(CustomizationOfUser(customization))) customization = nullptr;
  LONG id = -1;
  if (FAILED(Global::ResolveGroupId(group, customization, id))) {
    SetErrorInfo(0, nullptr);  // a group that cannot be resolved is simply not the user's
    return S_OK;
  }
  ObjectLock lock(this);
  in = Global::IsGroupInMask(groupMask_.GetString(), id) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationUser::get_In_Group(VARIANT Group, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_In_Group", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    return InGroup(Group, *pVal);
  });
}

HRESULT CCustomizationUser::put_In_Group(VARIANT Group, VARIANT_BOOL newVal) {
  return KxMethod(this, "put_In_Group", [&]() -> HRESULT {
    const HRESULT hr = CheckNotDeleted();
    if (FAILED(hr)) return hr;
    // Any nonzero value adds, not just VARIANT_TRUE. Asking for the state the user already has is
    // an error, not a silent success.
    return ChangeMembership(newVal ? Membership::kAdd : Membership::kRemove, Group);
  });
}

HRESULT CCustomizationUser::get_InGroup(VARIANT Group, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_InGroup", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // Exceptions become KxOLE_UNEXPECTED here, before KxMethod sees them; get_In_Group has no such
    // catch.
    try {
      return InGroup(Group, *pVal);
    } catch (...) {
      return Global::MakeKxError(KxOLE_UNEXPECTED, GUID_NULL, GUID_NULL);
    }
  });
}

HRESULT CCustomizationUser::put_InGroup(VARIANT Group, VARIANT_BOOL newVal) {
  return KxMethod(this, "put_InGroup", [&]() -> HRESULT {
    try {
      const HRESULT hr = CheckNotDeleted();
      if (FAILED(hr)) return hr;
      return ChangeMembership(newVal ? Membership::kAdd : Membership::kRemove, Group);
    } catch (...) {
      return Global::MakeKxError(KxOLE_UNEXPECTED, GUID_NULL, GUID_NULL);
    }
  });
}

HRESULT CCustomizationUser::GroupsList(IList** pVal) {
  return KxMethod(this, "GroupsList", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<ICustomization> customization;
    HRESULT hr = CustomizationOfUser(customization);
    // Without the customization the list fails, whereas a membership test carries on.
    if (FAILED(hr)) return hr;
    CBstr mask;
    {
      ObjectLock lock(this);
      mask = groupMask_;
    }
    return Global::MaskToGroupList(mask.GetString(), customization, pVal);
  });
}

// Assigns the record only after the whole list was walked, so a failure on the way leaves the
// caller's text as it was.
HRESULT CCustomizationUser::GroupNames(CBstr& record) {
  try {
    CComPtr<IList> groups;
    HRESULT hr = GroupsList(&groups);
    if (FAILED(hr)) return hr;
    CFRec names;
    int position = 0;
    hr = Global::ForEachListItem(groups, [&](const VARIANT& item) -> HRESULT {
      CComPtr<ICustomizationUsersGroup> group = Global::ListItemAs<ICustomizationUsersGroup>(item);
      if (!group) return E_UNEXPECTED;
      CComBSTR name;
      const HRESULT step = group->get_Name(&name);
      if (FAILED(step)) return step;
      // Items are keyed by position from 1: groups Dev and QA become item 1 with Dev and item 2
      // with QA. A null name is stored as empty text.
      names.AddItem(CBstr(++position).GetString(), name ? static_cast<const WCHAR*>(name) : u"");
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    record = position > 0 ? names.GetRecordString() : CBstr();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}
