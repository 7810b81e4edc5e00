// The customization field's label, activation and list: the label rules, the reset of a
// deactivated user field with the requirement types, and the list that holds the root id.
#include "customization/customization_field.h"
#include "customization/customization_field_twin.h"
#include "customization/field_errors.h"
#include "customization/field_root_id.h"
#include "customization_lists.h"
#include "customization_types.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"

namespace {

// Builds the error with its text from the string resources. The texts written as literals in this
// file go to KxMethodError directly instead.
HRESULT Fail(LONG code, UINT textId) {
  return KxMethodError(Global::KxCodeToHResult(code), CBstrFromResourceId(textId).GetString());
}

bool IsRequirementTable(const CBstr& table) { return table.CompareNoCase(u"REQ") == 0; }

// Lists from other projects carry root ids below this one.
const LONG kLowestLocalListId = -1000;

}  // namespace

// Works on the column name alone, in any table and without checking that the twin exists:
// "ST_USER_01" gives DESSTEPS and "DS_USER_01", but "STATUS" also gives DESSTEPS and "DSATUS". The
// rest of the name keeps its letter case. On false both outputs are left as they were.
bool StepTwinOf(const CBstr& column, CBstr& twinTable, CBstr& twinColumn) {
  if (column.GetLength() < 2) return false;
  const CBstr prefix = column.Left(2);
  const CBstr rest = column.Mid(2);
  if (prefix.CompareNoCase(u"ST") == 0) {
    twinTable = u"DESSTEPS";
    twinColumn = CBstr(u"DS") + rest;
    return true;
  }
  if (prefix.CompareNoCase(u"DS") == 0) {
    twinTable = u"STEP";
    twinColumn = CBstr(u"ST") + rest;
    return true;
  }
  return false;
}

// ---- UserLabel ----

HRESULT CCustomizationField::IsLabelTaken(const CBstr& label, bool& taken) {
  taken = false;
  CBstr table, column;
  {
    ValuesGuard guard(*lock_);
    table = state_.tableName;
    column = state_.columnName;
  }
  CComPtr<ICustomizationFields> fields;
  HRESULT hr = FieldsSection(fields);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  hr = fields->get_Fields(const_cast<BSTR>(table.GetString()), &list);
  if (FAILED(hr)) return hr;
  if (!list) return E_FAIL;
  LONG count = 0;
  hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  // The list counts from 1, and the loop ends at the first clash. An item that is not a field is
  // passed over rather than failing the check.
  for (LONG i = 1; i <= count && !taken; ++i) {
    CComVariant item;
    hr = list->get_Item(i, &item);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationField> other;
    if (item.vt != VT_DISPATCH || !item.pdispVal ||
        FAILED(item.pdispVal->QueryInterface(KxIidOf<ICustomizationField>(), reinterpret_cast<void**>(&other)))) {
      continue;
    }
    CComBSTR otherColumn, otherLabel;
    VARIANT_BOOL active = VARIANT_FALSE;
    // The field itself is in the list too and is skipped by its column. Without this, changing
    // only the letter case of a label, such as "Status" to "STATUS", would clash with its own old
    // label.
    if (FAILED(other->get_ColumnName(&otherColumn)) || column.CompareNoCase(otherColumn ? otherColumn : u"") == 0) {
      continue;
    }
    // Inactive fields don't reserve their labels. A field whose state or label can't be read
    // counts as no clash.
    if (FAILED(other->get_IsActive(&active)) || active == VARIANT_FALSE) continue;
    taken = SUCCEEDED(other->get_UserLabel(&otherLabel)) && label.CompareNoCase(otherLabel ? otherLabel : u"") == 0;
  }
  return S_OK;
}

HRESULT CCustomizationField::put_UserLabel(BSTR newVal) {
  return KxMethod(this, "put_UserLabel", [&]() -> HRESULT {
    const CBstr label(newVal ? newVal : u"");
    CBstr trimmed = label;
    trimmed.Trim();
    bool active = false;
    {
      ValuesGuard guard(*lock_);
      // This compare uses the trimmed text, so " Status " on a field labelled "Status" ends here
      // and the blanks are not stored.
      if (state_.userLabel.Compare(trimmed) == 0) return S_OK;
      active = state_.isActive;
    }
    if (trimmed.IsEmpty()) return Fail(kFieldInvalidParam, kInvalidFieldNameText);
    if (active) {
      bool taken = false;
      HRESULT hr = IsLabelTaken(trimmed, taken);
      if (FAILED(hr)) return hr;
      if (taken) return Fail(kFieldInvalidParam, kDuplicateFieldNameText);
    }
    {
      ValuesGuard guard(*lock_);
      // The lock was released during the duplicate check, so the label is compared again, now
      // untrimmed. This also ends the exchange between twins for a label with blanks: when the
      // twin passes " Name " back, the trimmed "Name" differs from the stored text above, and only
      // this test finds it equal.
      if (state_.userLabel.Compare(label) == 0) return S_OK;
      state_.userLabel = label;
      state_.updated = true;
    }
    return OnTwin([&](ICustomizationField2* twin) { return twin->put_UserLabel(const_cast<BSTR>(label.GetString())); });
  });
}

// ---- IsActive ----

void CCustomizationField::ResetDeactivatedLocked() {
  state_.keyOrder = 0;
  state_.isHistory = false;
  state_.userLabel = state_.columnName;
  state_.editMask.Empty();
  // Only a field without a positive size, such as a memo with -1, loses grouping; a sized field
  // keeps its setting.
  if (state_.fieldSize <= 0) state_.isCanGroup = false;
  state_.isKeepValue = false;
  state_.isRequired = false;
  state_.isByCode = false;
  state_.isVerify = false;
  state_.isMail = false;
  state_.isMultiValue = false;
  state_.userColumnType = u"char";
  state_.rootId.Clear();
  state_.isEdit = true;
  state_.isCanFilter = true;
  state_.editStyle.Empty();
}

// Runs after put_IsActive has stored the new state, so a failure here is reported while the field
// stays switched.
HRESULT CCustomizationField::ChangeRequirementTypes(bool add) {
  CBstr column;
  {
    ValuesGuard guard(*lock_);
    column = state_.columnName;
  }
  CComPtr<ICustomization> customization;
  HRESULT hr = Customization(customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization3> withTypes;
  CComPtr<IDispatch> types;
  hr = customization.QueryInterface(&withTypes);
  if (SUCCEEDED(hr) && withTypes) hr = withTypes->get_Types(&types);
  CComPtr<ICustomizationTypesInternal> internal;
  // One test covers every way of not reaching the types section: the root lacks the interface, the
  // call fails, or the result is null or of another kind. The original error code is replaced by
  // E_FAIL.
  if (FAILED(hr) || !types ||
      FAILED(types->QueryInterface(KxIidOf<ICustomizationTypesInternal>(), reinterpret_cast<void**>(&internal))) ||
      !internal) {
    return KxMethodError(E_FAIL, u"The customization types are not available.");
  }
  BSTR name = const_cast<BSTR>(column.GetString());
  return add ? internal->AddFieldToDefaultRequirementType(0, name) : internal->RemoveFieldFromEntityTypes(0, name);
}

HRESULT CCustomizationField::put_IsActive(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_IsActive", [&]() -> HRESULT {
    const bool on = newVal != VARIANT_FALSE;
    bool requirement = false;
    bool system = false;
    {
      ValuesGuard guard(*lock_);
      if (state_.isActive == on) return S_OK;
      state_.isActive = on;
      state_.updated = true;
      requirement = IsRequirementTable(state_.tableName);
      system = state_.isSystem;
      // Done in the same lock hold as the flag, so no reader sees an inactive user field with its
      // old label or type.
      if (!on && !system) ResetDeactivatedLocked();
    }
    // A system field being deactivated changes its flag only: it keeps its values and list, and
    // neither the requirement types nor the twin are told.
    if (!on && system) return S_OK;
    if (!on) {
      // The reset took the list away with the root id; the list is let go outside the lock.
      CComPtr<IDispatch> dropped;
      // Locals are destroyed in reverse order, so the guard, declared after dropped, unlocks
      // before the list's reference is released. Swapping the two would release it under the lock.
      ValuesGuard guard(*lock_);
      dropped.Attach(list_.Detach());
    }
    if (requirement) return ChangeRequirementTypes(on);
    return OnTwin([&](ICustomizationField2* twin) { return twin->put_IsActive(newVal); });
  });
}

// ---- List ----

HRESULT CCustomizationField::FindListOfRoot(LONG rootId, CComPtr<IDispatch>& list) {
  list.Release();
  CComPtr<ICustomization> customization;
  HRESULT hr = Customization(customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationLists> lists;
  hr = customization->get_Lists(&lists);
  if (FAILED(hr)) return hr;
  if (!lists) return E_FAIL;
  LONG count = 0;
  hr = lists->get_Count(&count);
  if (FAILED(hr)) return hr;
  CComVariant id(rootId);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ICustomizationList> candidate;
    hr = lists->get_ListByCount(i, &candidate);
    if (FAILED(hr)) return hr;
    if (!candidate) continue;
    CComPtr<ICustomizationListNode> node;
    hr = candidate->Find(id, &node);
    if (FAILED(hr)) return hr;
    if (node) return candidate->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&list));
  }
  return S_OK;
}

HRESULT CCustomizationField::get_List(IDispatch** pVal) {
  return KxMethod(this, "get_List", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComVariant rootId;
    CComPtr<IDispatch> kept;
    {
      ValuesGuard guard(*lock_);
      rootId = state_.rootId;
      // The copy holds its own reference, so the list survives a put_List on another thread during
      // the search.
      kept = list_;
    }
    if (rootId.vt != VT_I4) return S_OK;
    CComPtr<IDispatch> found;
    HRESULT hr = FindListOfRoot(rootId.lVal, found);
    if (FAILED(hr)) return hr;
    // A list made and assigned before its commit is not among the loaded lists yet.
    *pVal = found ? found.Detach() : kept.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationField::put_List(IDispatch* newVal) {
  return KxMethod(this, "put_List", [&]() -> HRESULT {
    CComVariant newRoot;
    if (newVal) {
      CComPtr<ICustomizationList> list;
      if (FAILED(newVal->QueryInterface(KxIidOf<ICustomizationList>(), reinterpret_cast<void**>(&list))) || !list) {
        return KxMethodError(E_INVALIDARG, u"The object is not a customization list.");
      }
      CComPtr<ICustomizationListNode> root;
      HRESULT hr = list->get_RootNode(&root);
      if (FAILED(hr)) return hr;
      if (!root) return KxMethodError(E_INVALIDARG, u"The customization list has no root node.");
      LONG id = 0;
      hr = root->get_ID(&id);
      if (FAILED(hr)) return hr;
      // The limit itself is accepted: -1000 passes, -1001 is refused. All checks come before the
      // lock, so a refused list leaves the field unchanged.
      if (id < kLowestLocalListId) return Fail(kFieldGeneralError, kListOfOtherProjectText);
      newRoot = id;
    }
    {
      CComPtr<IDispatch> previous;  // let go outside the lock
      ValuesGuard guard(*lock_);
      previous.Attach(list_.Detach());
      list_ = newVal;
      // The list object is replaced even when the root id is equal, so get_List can fall back on
      // the latest one. An equal id doesn't mark the field updated, and it stops the twins from
      // calling each other forever.
      if (SameRootId(state_.rootId, newRoot)) return S_OK;
      state_.rootId = newRoot;
      state_.updated = true;
    }
    return OnTwin([&](ICustomizationField2* twin) { return twin->put_List(newVal); });
  });
}
