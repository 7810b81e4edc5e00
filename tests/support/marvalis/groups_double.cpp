/*
 * Looks groups up in a map ordered by id and lists them in that order. A look-up first records a
 * numeric key, then gives the scripted null answer if set, and otherwise scans for a match.
 */
#include "groups_double.h"

#include "framework_fakes.h"
#include "kx/text.h"
#include "runtime/errors/make_error.h"
#include "support/com_text.h"

namespace kxtest {

namespace {

const LONG kGroupNotFound = 1480;  // USERSGROUP_E_NOT_FOUND

}  // namespace

HRESULT GroupDouble::get_ID(LONG* out) {
  if (!out) return E_POINTER;
  *out = id;
  return S_OK;
}

HRESULT GroupDouble::get_Name(BSTR* out) {
  return HandText(name, out);
}

CComPtr<GroupDouble> MakeGroupDouble(LONG id, const std::u16string& name) {
  return MakeFake<GroupDouble>([&](GroupDouble& group) {
    group.id = id;
    group.name = name;
  });
}

// Adding an id again replaces its group; references already handed out keep the old one alive.
void GroupsDouble::Add(LONG id, const std::u16string& name) { groups[id] = MakeGroupDouble(id, name); }

HRESULT GroupsDouble::get_Group(VARIANT key, ICustomizationUsersGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  if (key.vt == VT_I4) idsAsked.push_back(key.lVal);
  if (answerNull) return S_OK;
  // The scan runs in id order, so of two groups named "QA" and "qa" the lower id answers. A null
  // name compares as empty text, and a key of another type matches nothing and ends in the error.
  for (const auto& [id, made] : groups) {
    const bool match = key.vt == VT_I4     ? key.lVal == id
                       : key.vt == VT_BSTR ? lstrcmpiW(key.bstrVal ? key.bstrVal : u"", made->name.c_str()) == 0
                                           : false;
    if (match) return made.QueryInterface(group);
  }
  return Global::MakeKxError(kGroupNotFound, u"The specified user group does not exist.", GUID_NULL, GUID_NULL);
}

HRESULT GroupsDouble::get_Groups(IList** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (FAILED(groupsResult)) return groupsResult;
  CComPtr<fakes::List> list = MakeFake<fakes::List>();
  // Each entry holds its own reference, and groups added later do not appear in a list already
  // handed out.
  for (const auto& [id, made] : groups) list->items.push_back(fakes::DispatchValue(made));
  *out = Hand<IList>(std::move(list));
  return S_OK;
}

}  // namespace kxtest
