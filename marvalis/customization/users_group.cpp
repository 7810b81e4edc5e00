/*
 * Keeps one user group's name, flags and filters, and carries out its membership changes and
 * deletion. The group holds no member list: membership sits with the users, so adding, removing
 * and listing all go through user objects, which are given the group by name. Work that reaches
 * beyond the group copies what it needs under the lock, finds the customization through the
 * project key, and locks again only to store the outcome. Successful edits set the updated mark,
 * and AddChangesRecord turns the current state into one record of the changes text.
 */
#include "customization/users_group.h"

#include <vector>

#include "connection/user_session.h"
#include "customization/project_customization.h"
#include "customization/section_text.h"
#include "customization_users.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/list_items.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/errors/string_ids.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/records/cfrec.h"

namespace {

const LONG kNoPermission = 1300;     // FIELD_E_NO_PERMISSION
const LONG kSystemGroup = 1481;      // USERSGROUP_E_SYSTEM
const LONG kInvalidParam = 5100;     // KxOLE_INVALID_PARAM
const LONG kInvalidRequest = 5210;   // KxOLE_INVALID_REQUEST
const LONG kObjectDeleted = 6002;    // KxOLE_OBJECT_DELETED

// Takes the bare numbers above and maps them to an HRESULT, so a caller must not pass a value that
// is already mapped.
HRESULT Fail(LONG code, const WCHAR* text) { return KxMethodError(Global::KxCodeToHResult(code), text); }

VARIANT_BOOL GroupVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A null BSTR counts as empty text, so the setters need no null check of their own.
CBstr TextOf(BSTR text) { return CBstr(text ? text : u""); }

// A VT_BSTR view of a name; the name outlives the view.
VARIANT NameVariant(const CBstr& name) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // The pointer is borrowed from the CBstr. Never call VariantClear on this value, as that would
  // free a string the VARIANT does not own.
  value.bstrVal = const_cast<BSTR>(name.GetString());
  return value;
}

}  // namespace

HRESULT CCustomizationUsersGroup::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                         const Definition& definition, CComPtr<CCustomizationUsersGroup>& group) {
  CComPtr<CCustomizationUsersGroup> made;
  const HRESULT hr = KxCreate<CCustomizationUsersGroup>(&made);
  if (FAILED(hr)) return hr;
  // Nothing after this point returns an error, so the caller's pointer is set only when creation
  // succeeds. The updated mark comes from the definition, not from Create.
  group = made;
  made->BindCustomization(link, projectKey);
  made->data_ = definition;
  return S_OK;
}

LONG CCustomizationUsersGroup::Id() {
  ObjectLock lock(this);
  return data_.id;
}

CBstr CCustomizationUsersGroup::Name() {
  ObjectLock lock(this);
  return data_.name;
}

bool CCustomizationUsersGroup::IsUpdated() {
  ObjectLock lock(this);
  return data_.updated;
}

void CCustomizationUsersGroup::AddChangesRecord(CChangesTextWriter& changes) {
  // One lock covers the whole record, so a rename or deletion on another thread cannot mix old and
  // new values in it.
  ObjectLock lock(this);
  changes.Add(u"GR_GROUP_NAME", data_.name.GetString());
  // The whole filter record, as HideFilter("*") reads it: nothing when it holds no record.
  CFRec filter(data_.hideFilter);
  changes.Add(u"GR_PREDEF_FILTER", filter.ReadRecord() == 1 ? data_.hideFilter.GetString() : u"");
  changes.AddFlag(u"GR_IS_SYSTEM", data_.system);
  changes.AddLong(u"GR_GROUP_ID", data_.id);
  changes.AddFlag(u"Deleted", deleted_);
  changes.Add(u"SourceGroupName", data_.sourceGroupName.GetString());
  changes.EndRecord();
}

HRESULT CCustomizationUsersGroup::CustomizationOfGroup(CComPtr<ICustomization>& customization) {
  CBstr projectKey;
  {
    ObjectLock lock(this);
    projectKey = ProjectKey();
  }
  return Global::CustomizationOfProject(projectKey, customization);
}

// The flag comes by reference so that it is read under the lock taken here. Passed by value, it
// would be read in the getter, before the lock.
HRESULT CCustomizationUsersGroup::GetFlag(const char* method, const bool& flag, VARIANT_BOOL* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = GroupVariantBool(flag);
    return S_OK;
  });
}

// Takes the member by reference for the same reason as GetFlag. Empty text comes back as an
// allocated empty string, so a null result can only mean that the allocation failed.
HRESULT CCustomizationUsersGroup::GetText(const char* method, const CBstr& text, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationUsersGroup::get_ID(LONG* id) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!id) return E_POINTER;
    *id = Id();
    return S_OK;
  });
}

HRESULT CCustomizationUsersGroup::get_Name(BSTR* pVal) { return GetText("get_Name", data_.name, pVal); }

HRESULT CCustomizationUsersGroup::put_Name(BSTR newVal) {
  return KxMethod(this, "put_Name", [&]() -> HRESULT {
    const CBstr name = TextOf(newVal);
    LONG id = 0;
    {
      ObjectLock lock(this);
      if (data_.system) return Fail(kSystemGroup, u"System group name cannot be changed.");
      id = data_.id;
    }
    CBstr trimmed = name;
    // The trimmed copy serves only the empty test. A name of three spaces is refused, but " QA "
    // is checked and stored with its spaces.
    trimmed.Trim();
    if (trimmed.IsEmpty()) return Fail(kInvalidParam, u"Invalid user group name. User group name cannot be empty.");
    CComPtr<ICustomization> customization;
    HRESULT hr = CustomizationOfGroup(customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationUsersGroups> groups;
    hr = customization->get_UsersGroups(&groups);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationUsersGroups2> checker;
    if (!groups || FAILED(groups.QueryInterface(&checker))) return E_NOINTERFACE;
    VARIANT_BOOL valid = VARIANT_FALSE;
    // The group's own id goes along with the name so that the check can tell this group from the
    // others. The lock is free here, because the groups section may call back into its groups.
    hr = checker->IsNameValid(const_cast<BSTR>(name.GetString()), id, &valid);
    if (FAILED(hr)) return hr;
    if (!valid) return Fail(kInvalidParam, u"User group with the specified name already exists.");
    ObjectLock lock(this);
    data_.name = name;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationUsersGroup::get_Is_System(VARIANT_BOOL* pVal) { return GetFlag("get_Is_System", data_.system, pVal); }

HRESULT CCustomizationUsersGroup::get_IsSystem(VARIANT_BOOL* pVal) { return GetFlag("get_IsSystem", data_.system, pVal); }

HRESULT CCustomizationUsersGroup::get_IsTemplate(VARIANT_BOOL* pVal) {
  return GetFlag("get_IsTemplate", data_.isTemplate, pVal);
}

HRESULT CCustomizationUsersGroup::get_Updated(VARIANT_BOOL* pVal) { return GetFlag("get_Updated", data_.updated, pVal); }

HRESULT CCustomizationUsersGroup::put_Updated(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Updated", [&]() -> HRESULT {
    ObjectLock lock(this);
    data_.updated = newVal != VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationUsersGroup::get_Deleted(VARIANT_BOOL* pVal) { return GetFlag("get_Deleted", deleted_, pVal); }

HRESULT CCustomizationUsersGroup::AddUser(VARIANT User) {
  return KxMethod(this, "AddUser", [&]() -> HRESULT { return ChangeMembership(User, true); });
}

HRESULT CCustomizationUsersGroup::RemoveUser(VARIANT User) {
  return KxMethod(this, "RemoveUser", [&]() -> HRESULT { return ChangeMembership(User, false); });
}

HRESULT CCustomizationUsersGroup::ChangeMembership(VARIANT user, bool add) {
  CBstr name;
  CBstr loggedInMask;
  {
    ObjectLock lock(this);
    // Only adding is refused on a deleted group; a removal still goes through.
    if (add && deleted_) return Fail(kObjectDeleted, u"Cannot perform actions on deleted user group.");
    name = data_.name;
    if (CKxUserSession* session = Link().UserSession()) loggedInMask = session->Group();
  }
  // This check goes by the group's name in any letter case, while the user's own AddToGroup and
  // RemoveFromGroup check for id 0.
  if (name.CompareNoCase(kAdministratorsGroup) == 0 && !Global::HexMaskFirstBitSet(loggedInMask.GetString())) {
    return KxMethodError(Global::KxCodeToHResult(kNoPermission), CBstrFromResourceId(kNoCustomizationPermissionString).GetString());
  }
  const VARIANT* given = &user;
  // Unwraps one level of a variant passed by reference, as automation callers may send. Other
  // by-reference forms, such as VT_BSTR with VT_BYREF, end in E_INVALIDARG below.
  if (given->vt == (VT_VARIANT | VT_BYREF) && given->pvarVal) given = given->pvarVal;
  CComPtr<ICustomizationUser> member;
  if (given->vt == VT_DISPATCH) {
    if (!given->pdispVal || FAILED(given->pdispVal->QueryInterface(KxIidOf<ICustomizationUser>(),
                                                                   reinterpret_cast<void**>(&member)))) {
      return E_INVALIDARG;
    }
  } else if (given->vt == VT_BSTR) {
    CComPtr<ICustomization> customization;
    HRESULT hr = CustomizationOfGroup(customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationUsers> users;
    hr = customization->get_Users(&users);
    if (FAILED(hr)) return hr;
    if (!users) return E_FAIL;
    hr = users->get_User(given->bstrVal, &member);
    if (FAILED(hr)) return hr;
  } else {
    return E_INVALIDARG;
  }
  // Catches a name lookup that reports success but hands back no user.
  if (!member) return E_INVALIDARG;
  // The view points into the local copy of the name, so a rename on another thread cannot free the
  // text during the call.
  const VARIANT group = NameVariant(name);
  const HRESULT hr = add ? member->AddToGroup(group) : member->RemoveFromGroup(group);
  if (FAILED(hr)) return hr;
  // Reached only once the user has accepted the change, so a refusal, such as adding a member
  // twice, leaves the group's updated mark alone.
  ObjectLock lock(this);
  data_.updated = true;
  return S_OK;
}

HRESULT CCustomizationUsersGroup::UsersList(IList** pVal) {
  return KxMethod(this, "UsersList", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const CBstr name = Name();
    CComPtr<ICustomization> customization;
    HRESULT hr = CustomizationOfGroup(customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationUsers> users;
    hr = customization->get_Users(&users);
    if (FAILED(hr)) return hr;
    if (!users) return E_FAIL;
    CComPtr<IList> all;
    hr = users->get_Users(&all);
    if (FAILED(hr)) return hr;
    CComPtr<IList> members;
    hr = Global::CreatePlainList(&members);
    if (FAILED(hr)) return hr;
    const VARIANT group = NameVariant(name);
    // Asks every user in turn, so the cost grows with the project's users, not with the size of
    // the group.
    hr = Global::ForEachListItem(all, [&](const VARIANT& item) -> HRESULT {
      CComPtr<ICustomizationUser> user = Global::ListItemAs<ICustomizationUser>(item);
      VARIANT_BOOL inGroup = VARIANT_FALSE;
      // A list item that is not a user is skipped here, whereas RemoveMembers treats one as a
      // failure.
      HRESULT step = user ? user->get_In_Group(group, &inGroup) : S_OK;
      if (SUCCEEDED(step) && inGroup) step = members->Add(item);
      return step;
    });
    // The caller's pointer stays null until the whole list is built, so a failure never hands out
    // a partial list.
    if (FAILED(hr)) return hr;
    *pVal = members.Detach();
    return S_OK;
  });
}

// Walks the separate list that UsersList built, so clearing memberships does not disturb the walk.
// Members removed before a failure are not put back.
HRESULT CCustomizationUsersGroup::RemoveMembers(const CBstr& name) {
  CComPtr<IList> members;
  HRESULT hr = UsersList(&members);
  if (FAILED(hr)) return hr;
  const VARIANT group = NameVariant(name);
  return Global::ForEachListItem(members, [&](const VARIANT& item) -> HRESULT {
    CComPtr<ICustomizationUser> user = Global::ListItemAs<ICustomizationUser>(item);
    return user ? user->RemoveFromGroup(group) : E_FAIL;
  });
}

HRESULT CCustomizationUsersGroup::RemoveFromActions(ICustomization* customization, const CBstr& name) {
  CComPtr<ICustomizationActions> actions;
  HRESULT hr = customization->get_Actions(&actions);
  if (FAILED(hr)) return hr;
  if (!actions) return E_FAIL;
  CComPtr<IList> all;
  hr = actions->get_Actions(&all);
  if (FAILED(hr)) return hr;
  const VARIANT group = NameVariant(name);
  return Global::ForEachListItem(all, [&](const VARIANT& item) -> HRESULT {
    CComPtr<ICustomizationAction> action = Global::ListItemAs<ICustomizationAction>(item);
    if (!action) return E_FAIL;
    VARIANT_BOOL permitted = VARIANT_FALSE;
    // Asks first and removes the group only where it is permitted, so the other actions get no
    // RemoveGroup call.
    HRESULT step = action->get_IsGroupPermited(group, &permitted);
    if (SUCCEEDED(step) && permitted) step = action->RemoveGroup(group);
    return step;
  });
}

HRESULT CCustomizationUsersGroup::put_Deleted(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Deleted", [&]() -> HRESULT {
    const bool deleted = newVal != VARIANT_FALSE;
    bool system = false;
    CBstr name;
    {
      ObjectLock lock(this);
      system = data_.system;
      name = data_.name;
    }
    // Only TRUE is refused for a system group; FALSE continues to the action cleanup and marks the
    // group updated.
    if (system && deleted) return Fail(kInvalidRequest, u"Cannot delete predefined user group.");
    HRESULT hr = S_OK;
    // Members leave before the flag is stored, while the group still counts as not deleted. A
    // later FALSE clears the flag but does not bring these members back.
    if (!system && deleted) {
      hr = RemoveMembers(name);
      if (FAILED(hr)) return hr;
    }
    CComPtr<ICustomization> customization;
    hr = CustomizationOfGroup(customization);
    if (FAILED(hr)) return hr;
    hr = RemoveFromActions(customization, name);
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    deleted_ = deleted;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationUsersGroup::get_HideFilter(BSTR FilterType, BSTR* pVal) {
  return KxMethod(this, "get_HideFilter", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const CBstr type = TextOf(FilterType);
    CBstr stored;
    {
      ObjectLock lock(this);
      stored = data_.hideFilter;
    }
    CFRec filter(stored);
    if (filter.ReadRecord() != 1) return S_OK;
    // For "*" the stored text is returned exactly as kept, not rebuilt from the parsed items. The
    // pointer may refer to text held by the local objects, so it is copied before they go out of
    // scope.
    const WCHAR* value = type.Compare(u"*") == 0 ? stored.GetString() : filter.GetValue(type.GetString());
    *pVal = SysAllocString(value ? value : u"");
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationUsersGroup::put_HideFilter(BSTR FilterType, BSTR newVal) {
  return KxMethod(this, "put_HideFilter", [&]() -> HRESULT {
    const CBstr type = TextOf(FilterType);
    // get_HideFilter reads "*" as the whole record, so an item stored under that type could never
    // be read back alone.
    if (type.IsEmpty() || type.Compare(u"*") == 0) return Fail(kInvalidParam, u"Invalid filter type.");
    CBstr value = TextOf(newVal);
    if (value.CompareNoCase(u"[Filter]") == 0) value = u"";
    // The lock spans parsing, changing and storing. If it were released in between, two threads
    // setting different types could each start from the old record and one change would be lost.
    ObjectLock lock(this);
    CFRec filter(data_.hideFilter);
    // When the stored text gives no record, the item list is emptied so that the new filter starts
    // a fresh one.
    if (filter.ReadRecord() != 1) filter.ClearItemList();
    // Replacing an existing item instead of adding another keeps one value per type: setting the
    // same type to A and then B leaves only B.
    if (filter.IsAttribute(type.GetString())) {
      filter.SetValue(type.GetString(), value.GetString());
    } else {
      filter.AddItem(type.GetString(), value.GetString());
    }
    data_.hideFilter = filter.GetRecordString();
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationUsersGroup::get_SourceGroupName(BSTR* pVal) {
  return GetText("get_SourceGroupName", data_.sourceGroupName, pVal);
}

// Accepts any text, including null as empty, and has none of the system-group, empty-name or
// duplicate checks of put_Name.
HRESULT CCustomizationUsersGroup::put_SourceGroupName(BSTR newVal) {
  return KxMethod(this, "put_SourceGroupName", [&]() -> HRESULT {
    const CBstr text = TextOf(newVal);
    ObjectLock lock(this);
    data_.sourceGroupName = text;
    data_.updated = true;
    return S_OK;
  });
}
