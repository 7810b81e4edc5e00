/*
 * Represents one permission action of a project: a mask of groups with the full right, a mask of
 * groups with it for their own items only, an audit flag and a changed mark. Create fills it from
 * a definition; edits resolve the group first, then change the masks under the object lock and set
 * the mark, and AddChangesRecord writes the state out. The lock covers the object's own fields and
 * is released before the customization is asked for anything. Group lists and name lookups come
 * from the customization of the project key, looked up anew on each call.
 */
#include "customization/action_item.h"

#include "customization/group_list_record.h"
#include "customization/group_resolution.h"
#include "customization/project_customization.h"
#include "customization/section_text.h"
#include "customization_users.h"
#include "runtime/com/method_boundary.h"
#include "runtime/permissions/group_list.h"
#include "runtime/permissions/hex_mask_combine.h"

namespace {

// Has to stay in lower case, since ContainsNoCase lowers only the text it searches and not the
// mark.
const WCHAR kDeleteActionMark[] = u"ac_delete_";

VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Gives an absent mask the form of a number with no group in it, so the stored masks start out
// non-empty.
CBstr MaskOrZero(const CBstr& mask) { return mask.IsEmpty() ? CBstr(u"0") : mask; }

// Whether text holds mark, in any letter case.
bool ContainsNoCase(const CBstr& text, const WCHAR* mark) {
  CBstr lower = text;
  lower.MakeLower();
  return lower.Find(mark) >= 0;
}

}  // namespace

HRESULT CCustomizationAction::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const Definition& definition,
                                     CComPtr<CCustomizationAction>& action) {
  CComPtr<CCustomizationAction> made;
  const HRESULT hr = KxCreate<CCustomizationAction>(&made);
  if (FAILED(hr)) return hr;
  // The caller's pointer shares the object that is still being filled below. When KxCreate fails
  // it is left untouched.
  action = made;
  made->BindCustomization(link, projectKey);
  made->data_ = definition;
  made->data_.grantMask = MaskOrZero(definition.grantMask);
  // Only "-" switches owner sensitivity off. So "-" gives false with mask "0", an empty text gives
  // true with mask "0", and "6" gives true with mask "6".
  made->ownerSensitive_ = definition.ownerSensible.Compare(u"-") != 0;
  made->ownerOnlyMask_ = made->ownerSensitive_ ? MaskOrZero(definition.ownerSensible) : CBstr(u"0");
  // Here an empty text and "-" both mean that there is no owned table, unlike the owner field
  // above.
  made->hasOwnedTable_ = !definition.ownedTable.IsEmpty() && definition.ownedTable.Compare(u"-") != 0;
  made->updated_ = false;
  return S_OK;
}

CBstr CCustomizationAction::Name() {
  ObjectLock lock(this);
  return data_.name;
}

bool CCustomizationAction::IsUpdated() {
  ObjectLock lock(this);
  return updated_;
}

// The getters run before the first Add, so a failure in one of them leaves no half-written record
// in the changes text. The record carries the full current state, not just what was edited, and
// the changed mark is neither tested nor reset here.
HRESULT CCustomizationAction::AddChangesRecord(CChangesTextWriter& changes) {
  CComPtr<IList> groups;
  HRESULT hr = get_Groups(&groups);
  if (FAILED(hr)) return hr;
  CComPtr<IList> ownerOnly;
  hr = get_OwnerOnlyGroups(&ownerOnly);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL audit = VARIANT_FALSE;
  hr = get_AuditAction(&audit);
  if (FAILED(hr)) return hr;
  changes.Add(u"AC_ACTION_NAME", Name().GetString());
  changes.Add(u"Groups", Global::GroupListToRecord(groups).GetString());
  changes.Add(u"OwnerOnlyGroups", Global::GroupListToRecord(ownerOnly).GetString());
  changes.AddFlag(u"AC_IS_AUDIT", audit != VARIANT_FALSE);
  changes.EndRecord();
  return S_OK;
}

HRESULT CCustomizationAction::CustomizationOfAction(CComPtr<ICustomization>& customization) {
  CBstr projectKey;
  {
    // Only the copy of the key needs the lock; the lookup then runs without it, as it calls into
    // other objects.
    ObjectLock lock(this);
    projectKey = ProjectKey();
  }
  return Global::CustomizationOfProject(projectKey, customization);
}

HRESULT CCustomizationAction::ResolveForWrite(const VARIANT& group, LONG& id) {
  CComPtr<ICustomization> customization;
  // A missing customization is not an error yet: the resolver gets null and decides whether the
  // given group can be resolved without one.
  if (FAILED(CustomizationOfAction(customization))) customization = nullptr;
  return Global::ResolveGroupForMaskWrite(group, customization, id);
}

// Puts a group into one mask and takes it out of the other, which keeps full and owner-only rights
// apart for that group. The caller holds the object lock and passes the two member masks
// themselves, in the order that sets the direction.
HRESULT CCustomizationAction::MoveGroup(LONG id, CBstr& into, CBstr& outOf) {
  // Both masks are worked on copies, so a refusal of either leaves the action as it was.
  CBstr target = into;
  CBstr other = outOf;
  bool added = false;
  HRESULT hr = Global::SetGroupInMask(target, id, true, added);
  // When nothing was added the call succeeds at once: the second mask is not looked at and the
  // changed mark stays as it was.
  if (FAILED(hr) || !added) return hr;
  bool dropped = false;
  hr = Global::SetGroupInMask(other, id, false, dropped);
  if (FAILED(hr)) return hr;
  into = target;
  outOf = other;
  updated_ = true;
  return S_OK;
}

HRESULT CCustomizationAction::get_Name(BSTR* pVal) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    const CBstr name = Name();
    *pVal = SysAllocStringLen(name.GetString(), static_cast<UINT>(name.GetLength()));
    // The caller frees the string with SysFreeString. Even an empty name yields an allocated
    // string, so null can only mean that memory ran out.
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

// The common body of the two list getters; method is the name given to KxMethod for the call.
// Unlike the group checks, it fails when the customization cannot be had, because the list is
// built from it.
HRESULT CCustomizationAction::MaskGroups(const char* method, bool ownerOnly, IList** out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    CBstr mask;
    {
      ObjectLock lock(this);
      mask = ownerOnly ? ownerOnlyMask_ : data_.grantMask;
    }
    CComPtr<ICustomization> customization;
    const HRESULT hr = CustomizationOfAction(customization);
    if (FAILED(hr)) return hr;
    return Global::MaskToGroupList(mask.GetString(), customization, out);
  });
}

HRESULT CCustomizationAction::get_Groups(IList** pVal) { return MaskGroups("get_Groups", false, pVal); }

HRESULT CCustomizationAction::get_OwnerOnlyGroups(IList** pVal) {
  return MaskGroups("get_OwnerOnlyGroups", true, pVal);
}

HRESULT CCustomizationAction::AddGroup(VARIANT Group) {
  return KxMethod(this, "AddGroup", [&]() -> HRESULT {
    LONG id = 0;
    // Resolving comes before the lock because it takes the lock itself for the project key and
    // then calls into the customization.
    HRESULT hr = ResolveForWrite(Group, id);
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    // Granting the full right ends an owner-only right of the same group; AddGroupAsOwnerOnly
    // passes the masks the other way round.
    return MoveGroup(id, data_.grantMask, ownerOnlyMask_);
  });
}

HRESULT CCustomizationAction::RemoveGroup(VARIANT Group) {
  return KxMethod(this, "RemoveGroup", [&]() -> HRESULT {
    LONG id = 0;
    HRESULT hr = ResolveForWrite(Group, id);
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    // Both masks are checked before either changes, so a refusal leaves the action as it was.
    CBstr grant = data_.grantMask;
    CBstr ownerOnly = ownerOnlyMask_;
    bool grantChanged = false;
    bool ownerOnlyChanged = false;
    hr = Global::SetGroupInMask(grant, id, false, grantChanged);
    if (FAILED(hr)) return hr;
    hr = Global::SetGroupInMask(ownerOnly, id, false, ownerOnlyChanged);
    if (FAILED(hr)) return hr;
    data_.grantMask = grant;
    ownerOnlyMask_ = ownerOnly;
    // Removing a group that changes neither mask succeeds without setting the mark, and a mark set
    // by an earlier edit is kept.
    if (grantChanged || ownerOnlyChanged) updated_ = true;
    return S_OK;
  });
}

// An action has no owner group here: this getter answers null, the setter accepts anything without
// storing it or setting the changed mark, and get_IsOwnerGroup answers false for every group.
HRESULT CCustomizationAction::get_OwnerGroup(IDispatch** pVal) {
  return KxMethod(this, "get_OwnerGroup", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return S_OK;
  });
}

HRESULT CCustomizationAction::put_OwnerGroup(IDispatch*) {
  return KxMethod(this, "put_OwnerGroup", [&]() -> HRESULT { return S_OK; });
}

HRESULT CCustomizationAction::get_Updated(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Updated", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = AsVariantBool(IsUpdated());
    return S_OK;
  });
}

HRESULT CCustomizationAction::put_Updated(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Updated", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Only the mark changes. Setting it to false leaves earlier edits of the masks and the audit
    // flag in place.
    updated_ = newVal != VARIANT_FALSE;
    return S_OK;
  });
}

// Being in either mask counts as permitted, so true does not tell a full right from an owner-only
// one; get_ActionPermissionType makes that distinction.
HRESULT CCustomizationAction::get_IsGroupPermited(VARIANT Group, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsGroupPermited", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    CComPtr<ICustomization> customization;
    if (FAILED(CustomizationOfAction(customization))) customization = nullptr;
    LONG id = 0;
    const HRESULT hr = Global::ResolveGroupId(Group, customization, id);
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    *pVal = AsVariantBool(Global::IsGroupInMask(data_.grantMask.GetString(), id) ||
                          Global::IsGroupInMask(ownerOnlyMask_.GetString(), id));
    return S_OK;
  });
}

HRESULT CCustomizationAction::get_IsOwnerGroup(VARIANT, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsOwnerGroup", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    return S_OK;
  });
}

// Accepts a user name or a user object, then asks get_IsGroupPermited about each of the user's
// groups until one is permitted. A user without groups gets false with S_OK. The lock is taken
// anew for each group and not held over the loop.
HRESULT CCustomizationAction::get_IsUserPermited(VARIANT User, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsUserPermited", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    const VARIANT* given = &User;
    // Script callers may pass a variable by reference, so one level of wrapping is removed. A
    // wrapper with a null pointer stays as it is and ends in E_INVALIDARG below.
    if (given->vt == (VT_VARIANT | VT_BYREF) && given->pvarVal) given = given->pvarVal;
    CComPtr<ICustomizationUser> user;
    HRESULT hr = S_OK;
    if (given->vt == VT_BSTR) {
      CComPtr<ICustomization> customization;
      hr = CustomizationOfAction(customization);
      if (FAILED(hr)) return hr;
      CComPtr<ICustomizationUsers> users;
      hr = customization->get_Users(&users);
      if (FAILED(hr)) return hr;
      if (!users) return E_FAIL;
      hr = users->get_User(given->bstrVal, &user);
      if (FAILED(hr)) return hr;
    } else if (given->vt == VT_DISPATCH) {
      if (!given->pdispVal ||
          FAILED(given->pdispVal->QueryInterface(KxIidOf<ICustomizationUser>(), reinterpret_cast<void**>(&user)))) {
        return E_INVALIDARG;
      }
    } else {
      return E_INVALIDARG;
    }
    // Catches a name lookup that reported success but gave no user.
    if (!user) return E_INVALIDARG;
    CComPtr<IList> groups;
    hr = user->GroupsList(&groups);
    if (FAILED(hr)) return hr;
    LONG count = 0;
    // A null list counts as no groups, since count stays 0 and the loop is never entered.
    if (groups) {
      hr = groups->get_Count(&count);
      if (FAILED(hr)) return hr;
    }
    // Items of the list are numbered from 1, so the last one is count itself.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT group;
      VariantInit(&group);
      hr = groups->get_Item(i, &group);
      if (FAILED(hr)) return hr;
      VARIANT_BOOL permitted = VARIANT_FALSE;
      hr = get_IsGroupPermited(group, &permitted);
      // Cleared before the result is tested, so that the failing, the permitted and the continuing
      // path all release the item.
      VariantClear(&group);
      if (FAILED(hr)) return hr;
      if (permitted) {
        *pVal = VARIANT_TRUE;
        return S_OK;
      }
    }
    return S_OK;
  });
}

HRESULT CCustomizationAction::get_AuditAction(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_AuditAction", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = AsVariantBool(data_.audit.Compare(u"Y") == 0);
    return S_OK;
  });
}

HRESULT CCustomizationAction::put_AuditAction(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_AuditAction", [&]() -> HRESULT {
    ObjectLock lock(this);
    data_.audit = newVal != VARIANT_FALSE ? u"Y" : u"N";
    // Set even when the new value equals the old one, whereas MoveGroup sets the mark only after a
    // real change.
    updated_ = true;
    return S_OK;
  });
}

HRESULT CCustomizationAction::get_IsTemplate(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsTemplate", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = AsVariantBool(data_.isTemplate);
    return S_OK;
  });
}

HRESULT CCustomizationAction::get_ActionPermissionType(BSTR GroupMask, LONG* pVal) {
  return KxMethod(this, "get_ActionPermissionType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // A null BSTR stands for an empty string by COM convention, so it is compared as a mask
    // without groups.
    const WCHAR* mask = GroupMask ? GroupMask : u"";
    ObjectLock lock(this);
    // The order decides: a mask that meets both the granted and the owner-only groups answers
    // FULL_PERMISSION.
    if (Global::HexMasksIntersect(mask, data_.grantMask.GetString())) {
      *pVal = FULL_PERMISSION;
    } else if (Global::HexMasksIntersect(mask, ownerOnlyMask_.GetString())) {
      *pVal = BY_OWNER_ONLY_PERMISSION;
    } else {
      *pVal = NO_PERMISSION;
    }
    return S_OK;
  });
}

// Takes one of three ways. An action that is not owner sensitive answers S_OK without looking at
// the group; one without an owned table moves the group into its own owner-only mask; one with an
// owned table leaves its masks alone and passes the request to the project's permissions, if it is
// a delete action.
HRESULT CCustomizationAction::AddGroupAsOwnerOnly(VARIANT Group) {
  return KxMethod(this, "AddGroupAsOwnerOnly", [&]() -> HRESULT {
    bool hasOwnedTable = false;
    CBstr name;
    CBstr ownedTable;
    {
      // The fields are copied out together so that the lock is free during the calls into the
      // customization and its permissions.
      ObjectLock lock(this);
      if (!ownerSensitive_) return S_OK;
      hasOwnedTable = hasOwnedTable_;
      name = data_.name;
      ownedTable = data_.ownedTable;
    }
    LONG id = 0;
    // Resolved before the kind of action is examined, so a group that cannot be resolved fails
    // even where the request would then do nothing.
    HRESULT hr = ResolveForWrite(Group, id);
    if (FAILED(hr)) return hr;
    if (hasOwnedTable) {
      // "AC_DELETE_ITEM" is lowered to "ac_delete_item" and goes on; "AC_MODIFY_ITEM" lacks the
      // mark and is answered with S_OK and no change.
      if (!ContainsNoCase(name, kDeleteActionMark)) return S_OK;
      CComPtr<ICustomization> customization;
      hr = CustomizationOfAction(customization);
      if (FAILED(hr)) return hr;
      CComPtr<ICustomizationPermissions> permissions;
      hr = customization->get_Permissions(&permissions);
      if (FAILED(hr)) return hr;
      if (!permissions) return E_FAIL;
      VARIANT group;
      VariantInit(&group);
      // The id already resolved is passed on, not the caller's group, so name and object forms
      // need no second lookup. A VT_I4 holds no resource, hence no VariantClear.
      group.vt = VT_I4;
      group.lVal = id;
      return permissions->put_CanRemoveItem(const_cast<BSTR>(ownedTable.GetString()), group,
                                            GRANT_MODIFY_BY_OWNER_ONLY);
    }
    ObjectLock lock(this);
    return MoveGroup(id, ownerOnlyMask_, data_.grantMask);
  });
}
