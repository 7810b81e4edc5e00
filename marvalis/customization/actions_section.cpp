/*
 * Turns the section text of user actions into action objects keyed by name, and the updated ones
 * back into changes text. A parse fills a map of its own and publishes it together with the
 * digest; every reader takes the current map through a shared pointer, so it can walk or search it
 * while a new one is being published. Edits happen on the action objects, not on the map, so
 * pending changes are found by asking the actions.
 */
#include "customization/actions_section.h"

#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace {

const LONG kGenError = 1002;    // KxOLE_GENERROR

}  // namespace

CCustomizationActions::CCustomizationActions() : CSnapshotSection(u"Actions") {}

HRESULT CCustomizationActions::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT { return ParseInto(text); });
}

HRESULT CCustomizationActions::ParseInto(const WCHAR* text) {
  CSectionText read;
  HRESULT hr = Global::ReadRecordedSectionText(text, read);
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr link;
  CBstr projectKey;
  BindingCopy(link, projectKey);
  auto actions = std::make_shared<ActionMap>();
  // The key ignores case: rows "Save" and then "SAVE" leave one entry, its key still "Save" but
  // its value the later action.
  for (const CSectionRecord& row : read.rows) {
    CCustomizationAction::Definition definition;
    definition.name = read.NamedText(row, u"AC_ACTION_NAME");
    definition.grantMask = read.NamedText(row, u"AC_GRANT_MASK");
    definition.ownerSensible = read.NamedText(row, u"AC_OWNER_SENSIBLE");
    definition.audit = read.NamedText(row, u"AC_IS_AUDIT");
    definition.ownedTable = read.NamedText(row, u"AC_OWNERED_TABLE");
    definition.isTemplate = Global::IsFlagSet(read.NamedText(row, u"IS_TEMPLATE"));
    CComPtr<CCustomizationAction> action;
    hr = CCustomizationAction::Create(link, projectKey, definition, action);
    if (FAILED(hr)) return hr;
    (*actions)[definition.name] = action;  // a repeated name replaces the earlier action
  }
  // Replaces the whole map. An action a client still holds from the earlier map stays alive, but
  // its edits no longer reach the changes text.
  Publish(std::move(actions), read.digest);
  return S_OK;
}

HRESULT CCustomizationActions::GetChangesText(CBstr& changes) {
  return SectionOperation([&]() -> HRESULT {
    std::shared_ptr<const ActionMap> actions = Current();
    CChangesTextWriter writer;
    for (const auto& entry : *actions) {
      if (!entry.second->IsUpdated()) continue;
      const HRESULT hr = entry.second->AddChangesRecord(writer);
      if (FAILED(hr)) return hr;
    }
    // Assigned only after the loop, so a failing action leaves the caller's text as it was.
    changes = writer.Empty() ? CBstr() : writer.Text();
    return S_OK;
  });
}

HRESULT CCustomizationActions::GetChangesText(BSTR* text) {
  if (!text) return E_NOTIMPL;
  *text = nullptr;
  CBstr changes;
  const HRESULT hr = GetChangesText(changes);
  if (FAILED(hr)) return hr;
  *text = SysAllocStringLen(changes.GetString(), static_cast<UINT>(changes.GetLength()));
  // No changes gives an allocated BSTR of length 0, so null here means the allocation failed.
  return *text ? S_OK : E_OUTOFMEMORY;
}

bool CCustomizationActions::IsAnyActionUpdated() {
  std::shared_ptr<const ActionMap> actions = Current();
  for (const auto& entry : *actions) {
    if (entry.second->IsUpdated()) return true;
  }
  return false;
}

HRESULT CCustomizationActions::IsSectionChanged(bool& changed) {
  changed = IsAnyActionUpdated();
  return S_OK;
}

HRESULT CCustomizationActions::get_Actions(IList** pVal) {
  return KxMethod(this, "get_Actions", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const ActionMap> actions = Current();
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& entry : *actions) {
      // The variant borrows the pointer without a reference and must not be cleared; the snapshot
      // in actions keeps the object alive during Add.
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = static_cast<ICustomizationAction4*>(entry.second.p);
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationActions::get_Action(BSTR Name, ICustomizationAction** pVal) {
  return KxMethod(this, "get_Action", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const ActionMap> actions = Current();
    // A null name is looked up as the empty name.
    auto found = actions->find(CBstr(Name ? Name : u""));
    if (found == actions->end()) {
      return KxMethodError(Global::KxCodeToHResult(kGenError), u"The specified action does not exist.");
    }
    *pVal = found->second;
    (*pVal)->AddRef();
    return S_OK;
  });
}
