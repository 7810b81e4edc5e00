/*
 * Keeps a project's user groups as a map from id to group object, published as a shared snapshot
 * that is replaced and not edited in place. Loading turns section text into a fresh map and swaps
 * it in together with its digest. Adding copies the current map under the section lock, inserts
 * the new group and swaps the copy in. Look-ups, lists and the changes text walk whichever
 * snapshot they picked up, without holding the lock. Removal changes only the group object, so the
 * same map stays current and the object's own state carries the change.
 */
#include "customization/users_groups_section.h"

#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/string_helpers.h"

namespace {

const LONG kGroupsGenError = 1002;       // KxOLE_GENERROR
const LONG kGroupsNotFound = 1480;  // USERSGROUP_E_NOT_FOUND
const LONG kGroupCreate = 1482;    // USERSGROUP_E_CREATE
const LONG kGroupsInvalidParam = 5100;   // KxOLE_INVALID_PARAM

// Shared by every failed look-up here. It goes out with 1480 when the group itself is missing and
// with 1482 when the source group of an add is missing.
const WCHAR kNotFoundText[] = u"The specified user group does not exist.";

HRESULT FailGroups(LONG code, const WCHAR* text) { return KxMethodError(Global::KxCodeToHResult(code), text); }

}  // namespace

CCustomizationUsersGroups::CCustomizationUsersGroups() : CSnapshotSection(u"Groups") {}

// Walks the map in ascending id order and ignores case, so among equal names the lowest id wins.
// Ids made by MakeGroup are not positive and therefore come before positive ones. A null name is
// compared as an empty one, and groups marked deleted are matched too. The returned pointer is
// counted, so it outlives a swap of the snapshot.
CComPtr<CCustomizationUsersGroup> CCustomizationUsersGroups::FindByName(const WCHAR* name) {
  std::shared_ptr<const GroupMap> groups = Current();
  for (const auto& entry : *groups) {
    if (entry.second->Name().CompareNoCase(name ? name : u"") == 0) return entry.second;
  }
  return CComPtr<CCustomizationUsersGroup>();
}

HRESULT CCustomizationUsersGroups::FindGroupById(LONG id, CComPtr<CCustomizationUsersGroup>& group) {
  std::shared_ptr<const GroupMap> groups = Current();
  auto found = groups->find(id);
  if (found == groups->end()) {
    // Clears whatever the caller passed in, so a miss cannot be mistaken for an earlier hit.
    // get_Group relies on this when it ignores the result and tests only the pointer.
    group.Release();
    return Global::MakeKxError(kGroupsNotFound, kNotFoundText, GUID_NULL, GUID_NULL);
  }
  group = found->second;
  return S_OK;
}

HRESULT CCustomizationUsersGroups::LoadSection(const VARIANT& section) {
  if (section.vt == VT_BSTR) return ParseSectionText(section.bstrVal ? section.bstrVal : u"");
  if (section.vt != VT_EMPTY) return E_INVALIDARG;
  return SectionOperation([&]() -> HRESULT {
    CBstr text;
    if (FetchSectionText(u"", text) == S_FALSE) {
      // The server sent no groups: the section is empty, as its load always starts empty.
      auto empty = std::make_shared<const GroupMap>();
      // The empty map is built before the lock is taken, so the lock covers only the pointer swap.
      // A reader that already holds the former map goes on with it.
      SectionLock lock(sectionLock_);
      snapshot_ = std::move(empty);
      return S_OK;
    }
    return ParseSectionText(text.GetString());
  });
}

HRESULT CCustomizationUsersGroups::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT { return ParseInto(text); });
}

HRESULT CCustomizationUsersGroups::ParseInto(const WCHAR* text) {
  CSectionText read;
  HRESULT hr = Global::ReadRecordedSectionText(text, read);
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr link;
  CBstr projectKey;
  // Link and project key are taken once, before the rows, so all groups of one parse share the
  // same binding.
  BindingCopy(link, projectKey);
  auto groups = std::make_shared<GroupMap>();
  for (const CSectionRecord& row : read.rows) {
    CCustomizationUsersGroup::Definition definition;
    definition.name = read.NamedText(row, u"GR_GROUP_NAME");
    definition.id = NAuxiliary::StringToLong(read.NamedText(row, u"GR_GROUP_ID"));
    definition.hideFilter = read.NamedText(row, u"GR_PREDEF_FILTER");
    definition.system = Global::IsFlagSet(read.NamedText(row, u"GR_IS_SYSTEM"));
    definition.isTemplate = Global::IsFlagSet(read.NamedText(row, u"IS_TEMPLATE"));
    CComPtr<CCustomizationUsersGroup> group;
    hr = CCustomizationUsersGroup::Create(link, projectKey, definition, group);
    // Leaving here drops the half-filled map. Nothing has been published yet, so the section keeps
    // its former groups and digest.
    if (FAILED(hr)) return hr;
    (*groups)[definition.id] = group;
  }
  // Must stay the last step: the groups and the digest that describes them are handed over
  // together, once every row has become a group.
  Publish(std::move(groups), read.digest);
  return S_OK;
}

HRESULT CCustomizationUsersGroups::GetChangesText(CBstr& changes) {
  return SectionOperation([&]() -> HRESULT {
    std::shared_ptr<const GroupMap> groups = Current();
    CChangesTextWriter writer;
    // Ids ascend, so added groups come first and the latest of them leads: -8 is written before
    // -7, and both before 12.
    for (const auto& entry : *groups) {
      if (entry.second->IsUpdated()) entry.second->AddChangesRecord(writer);
    }
    changes = writer.Empty() ? CBstr() : writer.Text();
    return S_OK;
  });
}

HRESULT CCustomizationUsersGroups::GetChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CBstr changes;
  const HRESULT hr = GetChangesText(changes);
  // Having no updated group is a success with a null text, so a caller must test the pointer as
  // well as the result. A text that is returned belongs to the caller, who frees it with
  // SysFreeString.
  if (FAILED(hr) || changes.IsEmpty()) return hr;
  *text = SysAllocStringLen(changes.GetString(), static_cast<UINT>(changes.GetLength()));
  return *text ? S_OK : E_OUTOFMEMORY;
}

bool CCustomizationUsersGroups::IsAnyGroupUpdated() {
  std::shared_ptr<const GroupMap> groups = Current();
  for (const auto& entry : *groups) {
    if (entry.second->IsUpdated()) return true;
  }
  return false;
}

HRESULT CCustomizationUsersGroups::IsSectionChanged(bool& changed) {
  changed = IsAnyGroupUpdated();
  return S_OK;
}

// Does the work of AddGroup and AddGroupAsGroup. A null sourceName means a plain add, while a
// non-null one, even if empty, must name an existing group. All checks and the creation come
// before the swap, so a failure leaves the section unchanged and *made null.
HRESULT CCustomizationUsersGroups::MakeGroup(BSTR name, const WCHAR* sourceName, ICustomizationUsersGroup** made) {
  if (!made) return E_POINTER;
  *made = nullptr;
  // Under the lock from the count to the swap: two adds on two threads each see the other's group.
  SectionLock lock(sectionLock_);
  std::shared_ptr<const GroupMap> groups = snapshot_;
  // The limit is tested against the map before the insert: with 510 groups the add goes through
  // and makes 511, and the next one fails.
  if (groups->size() >= kMaxGroups) {
    return FailGroups(kGroupsGenError, u"You have reached the maximum number of 'User Defined Group' allowed.");
  }
  const CBstr given(name ? name : u"");
  // The trimmed copy serves only the test for an empty name. The comparisons below and the new
  // group use the name as given, with any blanks at its ends.
  CBstr trimmed = given;
  trimmed.Trim();
  if (trimmed.IsEmpty()) return FailGroups(kGroupsInvalidParam, u"Invalid user group name. User group name cannot be empty.");
  if (given.CompareNoCase(u"[CurrentUser]") == 0) {
    CBstr message;
    message.Format(u"The name %s is reserved as a predefined filter. You cannot use it.", given.GetString());
    return FailGroups(kGroupsInvalidParam, message.GetString());
  }
  if (FindByName(given.GetString())) return FailGroups(kGroupCreate, u"User group with the specified name already exists.");
  if (sourceName && !FindByName(sourceName)) return FailGroups(kGroupCreate, kNotFoundText);
  CCustomizationUsersGroup::Definition definition;
  definition.name = given;
  // The id comes from the count before the insert. With 7 groups the new one gets -7, the map then
  // holds 8, and the next gets -8; in an empty section the first gets 0. This depends on no group
  // leaving the map between loads, so erasing an entry would let an id come up twice.
  definition.id = -static_cast<LONG>(groups->size());
  definition.updated = true;
  // Only the name of the source is recorded, spelled as the caller gave it; nothing is copied from
  // the source group here.
  if (sourceName) definition.sourceGroupName = sourceName;
  CComPtr<CCustomizationUsersGroup> group;
  HRESULT hr = CCustomizationUsersGroup::Create(Link(), ProjectKey(), definition, group);
  if (FAILED(hr)) return hr;
  // Other threads may be walking the published map, so the insert goes into a copy. The copy
  // duplicates only the counted pointers, and both maps share the group objects.
  auto next = std::make_shared<GroupMap>(*groups);
  (*next)[definition.id] = group;
  snapshot_ = std::move(next);
  *made = group.Detach();
  return S_OK;
}

HRESULT CCustomizationUsersGroups::AddGroup(BSTR Name, ICustomizationUsersGroup** pVal) {
  return KxMethod(this, "AddGroup", [&]() -> HRESULT { return MakeGroup(Name, nullptr, pVal); });
}

HRESULT CCustomizationUsersGroups::AddGroupAsGroup(BSTR Name, BSTR SourceName, ICustomizationUsersGroup** pVal) {
  // A null SourceName becomes an empty text so that MakeGroup still checks for a source instead of
  // treating the call as a plain AddGroup.
  return KxMethod(this, "AddGroupAsGroup",
                  [&]() -> HRESULT { return MakeGroup(Name, SourceName ? SourceName : u"", pVal); });
}

HRESULT CCustomizationUsersGroups::get_Group(VARIANT key, ICustomizationUsersGroup** group) {
  return KxMethod(this, "get_Group", [&]() -> HRESULT {
    if (!group) return E_POINTER;
    *group = nullptr;
    const VARIANT* given = &key;
    // Script callers may pass a variable by reference, which arrives as a VARIANT pointing to
    // another. One such level is unwrapped.
    if (given->vt == (VT_VARIANT | VT_BYREF) && given->pvarVal) given = given->pvarVal;
    CComPtr<CCustomizationUsersGroup> found;
    switch (given->vt) {
      case VT_BSTR: found = FindByName(given->bstrVal); break;
      // The result is dropped on purpose: a miss leaves found null, and the shared test after the
      // switch reports it, for names and ids alike.
      case VT_I2: static_cast<void>(FindGroupById(given->iVal, found)); break;
      case VT_I4: static_cast<void>(FindGroupById(given->lVal, found)); break;
      default: return E_INVALIDARG;
    }
    if (!found) return FailGroups(kGroupsNotFound, kNotFoundText);
    *group = found.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationUsersGroups::RemoveGroup(BSTR Name) {
  return KxMethod(this, "RemoveGroup", [&]() -> HRESULT {
    CComPtr<CCustomizationUsersGroup> found = FindByName(Name);
    if (!found) return FailGroups(kGroupsNotFound, kNotFoundText);
    return found->put_Deleted(VARIANT_TRUE);
  });
}

HRESULT CCustomizationUsersGroups::get_Groups(IList** groups) {
  return KxMethod(this, "get_Groups", [&]() -> HRESULT {
    if (!groups) return E_POINTER;
    *groups = nullptr;
    std::shared_ptr<const GroupMap> all = Current();
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& entry : *all) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // The VARIANT only borrows the pointer: there is no AddRef here and so no VariantClear after
      // Add. Clearing it would release a reference that belongs to the map. The snapshot in all
      // keeps the group alive during the call.
      item.pdispVal = static_cast<ICustomizationUsersGroup3*>(entry.second.p);
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *groups = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationUsersGroups::IsNameValid(BSTR Name, LONG ID, VARIANT_BOOL* pVal) {
  return KxMethod(this, "IsNameValid", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    std::shared_ptr<const GroupMap> groups = Current();
    *pVal = VARIANT_TRUE;
    for (const auto& entry : *groups) {
      // The group with the given ID is left out, so a group may keep its own name or change only
      // its letter case. Groups marked deleted still block their names, as they do in MakeGroup.
      if (entry.first != ID && entry.second->Name().CompareNoCase(Name ? Name : u"") == 0) *pVal = VARIANT_FALSE;
    }
    return S_OK;
  });
}
