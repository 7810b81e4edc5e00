// The customization field's type and what hangs on it: the type get and put, the memo nature of
// the size and the column type, several values, text search and the output sanitization.
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "customization/customization_field.h"
#include "customization/customization_field_twin.h"
#include "customization/field_errors.h"
#include "customization/field_root_id.h"
#include "customization/field_type.h"
#include "metadata_tables.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"

namespace {

// Both overloads turn a field error code into an HRESULT and attach a text, given directly or by
// its resource id.
HRESULT FailField(LONG code, const WCHAR* text) { return KxMethodError(Global::KxCodeToHResult(code), text); }
HRESULT FailField(LONG code, UINT textId) { return FailField(code, CBstrFromResourceId(textId).GetString()); }

bool IsMemo(const CBstr& columnType) { return columnType.CompareNoCase(u"memo") == 0; }

// Whether the root lists the table among those whose texts are searchable.
HRESULT IsTableTextSearchable(ICustomization* customization, const CBstr& table, bool& searchable) {
  // The answer is false until a match is found, so a list without the table gives S_OK and false,
  // while an error means that the list could not be had.
  searchable = false;
  CComPtr<ICustomizationSupportedEntitiesInternal> entities;
  HRESULT hr = customization->QueryInterface(KxIidOf<ICustomizationSupportedEntitiesInternal>(),
                                             reinterpret_cast<void**>(&entities));
  if (FAILED(hr) || !entities) return E_NOINTERFACE;
  CComVariant tables;
  hr = entities->GetTablesByProperty(const_cast<BSTR>(u"SUPPORTS_TEXT_SEARCH"), const_cast<BSTR>(u"Y"), &tables);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  if (tables.vt != VT_DISPATCH || !tables.pdispVal ||
      FAILED(tables.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list)))) {
    return E_FAIL;
  }
  LONG count = 0;
  hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  // The list counts from 1, and the loop ends at the first match.
  for (LONG i = 1; i <= count && !searchable; ++i) {
    CComVariant item;
    // An entry that cannot be read or has another kind is passed over, so one odd entry does not
    // spoil the answer for the rest.
    if (FAILED(list->get_Item(i, &item)) || item.vt != VT_DISPATCH || !item.pdispVal) continue;
    CComPtr<ITableProperties> properties;
    if (FAILED(item.pdispVal->QueryInterface(KxIidOf<ITableProperties>(), reinterpret_cast<void**>(&properties)))) {
      continue;
    }
    CComBSTR name;
    // A null name is compared as an empty text, and letter case does not matter.
    searchable = SUCCEEDED(properties->get_Name(&name)) && table.CompareNoCase(name ? name : u"") == 0;
  }
  return S_OK;
}

}  // namespace

// ---- Type ----

HRESULT CCustomizationField::ComputeType(LONG& type) {
  // The rules below run from weak to strong, each overriding the one before: type text, memo
  // column, root id, edit style. A memo column with a root id is first 4, then 7 or 11, and a type
  // given by the edit style replaces even that. The snapshot keeps the values consistent with each
  // other and leaves the lock free during the calls to the fields section.
  const State state = Snapshot();
  // The user's column type wins; the database column type counts only when the user's is blank.
  const CBstr& text = state.userColumnType.IsBlank() ? state.columnType : state.userColumnType;
  if (!TypeOfTypeText(text, type)) return FailField(kFieldGeneralError, kInvalidFieldTypeDefinitionText);
  if (IsMemo(state.columnType)) type = 4;
  if (IsRootIdSet(state.rootId)) {
    type = 7;
    // The subject tree of the test plan is a tree of its own.
    CComPtr<ICustomizationFields> fields;
    HRESULT hr = FieldsSection(fields);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL exists = VARIANT_FALSE;
    hr = fields->get_FieldExists(const_cast<BSTR>(u"TEST"), const_cast<BSTR>(u"TS_SUBJECT"), &exists);
    if (FAILED(hr)) return hr;
    // Without the TEST.TS_SUBJECT field there is no subject tree to compare with, and the type
    // stays 7.
    if (exists != VARIANT_FALSE) {
      CComPtr<IDispatch> found;
      hr = fields->get_Field(const_cast<BSTR>(u"TEST"), const_cast<BSTR>(u"TS_SUBJECT"), &found);
      if (FAILED(hr)) return hr;
      CComPtr<ICustomizationField> subject;
      if (!found || FAILED(found.QueryInterface(&subject))) return E_NOINTERFACE;
      CComVariant subjectRoot;
      hr = subject->get_RootId(&subjectRoot);
      if (FAILED(hr)) return hr;
      // Type 11 is given only when this field hangs on the same root as the subject field; any
      // other root keeps 7.
      if (SameRootId(subjectRoot, state.rootId)) type = 11;
    }
  }
  const LONG byEditStyle = TypeOfEditStyle(state.editStyle);
  // A negative result means that the edit style does not decide the type. Zero is a type like the
  // others, hence the comparison with >= 0.
  if (byEditStyle >= 0) type = byEditStyle;
  return S_OK;
}

HRESULT CCustomizationField::get_Type(LONG* pVal) {
  return KxMethod(this, "get_Type", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    LONG type = 0;
    HRESULT hr = ComputeType(type);
    if (FAILED(hr)) return hr;
    *pVal = type;
    return S_OK;
  });
}

// Sets the values that make up a type under the guard, passes the type on to the step twin, then
// drops the multi-value flag if the resulting type cannot hold several values. The twin is called
// after the guard ends, because its setter may come back to this field.
HRESULT CCustomizationField::put_Type(LONG newVal) {
  return KxMethod(this, "put_Type", [&]() -> HRESULT {
    bool changed = false;
    {
      ValuesGuard guard(*lock_);
      const bool memo = IsMemo(state_.columnType);
      // Type 4 is the memo type, as in ComputeType. A field cannot cross between memo and the
      // other types in either direction; putting 4 on a memo field passes.
      if (!memo && newVal == 4) return FailField(kFieldCanUpdateUdfs, kToMemoText);
      if (memo && newVal != 4) return FailField(kFieldCanUpdateUdfs, kFromMemoText);
      // An unknown type is refused before the first assignment, so the state is still whole.
      const FieldTypeSetting* setting = SettingOfType(newVal);
      if (!setting) return FailField(kFieldInvalidParamEnum, kInvalidFieldTypeText);
      const State before = state_;
      state_.userColumnType = setting->userColumnType;
      state_.editStyle = setting->editStyle;
      state_.isCanGroup = setting->canGroup;
      // Filtering is only switched off here; a later type that allows it does not switch it on
      // again.
      if (setting->noFilter) state_.isCanFilter = false;
      // The sanitization goes back to the default of the type: an "html" set earlier becomes
      // "text" for a text type and "none" for others.
      state_.outputSanitizationType = IsTextType(newVal) ? u"text" : u"none";
      // Every value the type sets counts: one that changed alone must still reach the commit.
      changed = before.userColumnType.CompareNoCase(state_.userColumnType) != 0 ||
                before.editStyle.CompareNoCase(state_.editStyle) != 0 || before.isCanGroup != state_.isCanGroup ||
                before.isCanFilter != state_.isCanFilter ||
                before.outputSanitizationType.Compare(state_.outputSanitizationType) != 0;
      if (changed) state_.updated = true;
    }
    // This also ends the round between twins: when the twin's put_Type comes back here, the values
    // are already set, nothing differs, and the call stops.
    if (!changed) return S_OK;
    HRESULT hr = OnTwin([&](ICustomizationField2* twin) { return twin->put_Type(newVal); });
    if (FAILED(hr)) return hr;
    LONG type = newVal;
    // The type is computed afresh and not taken from newVal, because a root id or the edit style
    // can lead to another type.
    hr = ComputeType(type);
    if (FAILED(hr)) return hr;
    if (!TypeHoldsMultipleValues(type)) {
      ValuesGuard guard(*lock_);
      if (state_.updated && state_.isMultiValue) state_.isMultiValue = false;
    }
    return S_OK;
  });
}

// ---- The memo nature of the size and the column type ----

HRESULT CCustomizationField::put_FieldSize(LONG newVal) {
  return KxMethod(this, "put_FieldSize", [&]() -> HRESULT {
    LONG oldSize = 0;
    bool hasRoot = false;
    {
      ValuesGuard guard(*lock_);
      // A size of -1 marks a memo field. Only a newly created field may cross between -1 and a
      // real size; for others the size can change only within its kind.
      if (!state_.newCreated) {
        if (state_.fieldSize == -1 && newVal != -1) return FailField(kFieldCanUpdateUdfs, kFromMemoText);
        if (state_.fieldSize != -1 && newVal == -1) return FailField(kFieldCanUpdateUdfs, kToMemoText);
      }
      // An equal size also stops the call that comes back from the twin. With 40 changed to 255,
      // the twin's setter finds 255 here and returns, which is why the size is stored before the
      // twin is called.
      if (state_.fieldSize == newVal) return S_OK;
      oldSize = state_.fieldSize;
      state_.fieldSize = newVal;
      hasRoot = IsRootIdSet(state_.rootId);
    }
    HRESULT hr = S_OK;
    // The list itself is not used: fetching it only makes sure that it can be had, and a failure
    // refuses the new size.
    if (hasRoot && newVal != -1) {
      CComPtr<IDispatch> list;
      hr = get_List(&list);
    }
    if (SUCCEEDED(hr)) hr = OnTwin([&](ICustomizationField2* twin) { return twin->put_FieldSize(newVal); });
    ValuesGuard guard(*lock_);
    // The old size returns only while the new one is still in place, so a size put by another
    // thread meanwhile is not overwritten.
    if (FAILED(hr)) {
      // Only a size the twin took too is kept, so the pair never differs in size.
      if (state_.fieldSize == newVal) state_.fieldSize = oldSize;
      return hr;
    }
    state_.updated = true;
    return S_OK;
  });
}

// Checks the memo rule first, then leaves the storing to PutText. The field size tells whether the
// field is a memo: with size 40 the text "memo" is refused, with size -1 "MEMO" passes.
HRESULT CCustomizationField::put_ColumnType(BSTR newVal) {
  {
    const CBstr text(newVal ? newVal : u"");
    const WCHAR* refusal = nullptr;
    {
      ValuesGuard guard(*lock_);
      if (!state_.newCreated) {
        if (state_.fieldSize == -1 && !IsMemo(text)) refusal = kFromMemoText;
        if (state_.fieldSize != -1 && IsMemo(text)) refusal = kToMemoText;
      }
    }
    // The refusal is only noted under the guard and raised here, once the lock is released.
    if (refusal) {
      return KxMethod(this, "put_ColumnType", [&]() -> HRESULT { return FailField(kFieldCanUpdateUdfs, refusal); });
    }
  }
  return PutText("put_ColumnType", &State::columnType, newVal, &ICustomizationField2::put_ColumnType);
}

// ---- Several values ----

HRESULT CCustomizationField::get_CanMakeMultiValue(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_CanMakeMultiValue", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    {
      ValuesGuard guard(*lock_);
      // A system or inactive field is answered with no and S_OK; it is not an error to ask.
      if (state_.isSystem || !state_.isActive) return S_OK;
    }
    LONG type = 0;
    HRESULT hr = ComputeType(type);
    if (FAILED(hr)) return hr;
    *pVal = TypeHoldsMultipleValues(type) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationField::put_IsMultiValue(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_IsMultiValue", [&]() -> HRESULT {
    const bool on = newVal != VARIANT_FALSE;
    // Only switching on needs a check; switching off is open to every field.
    if (on) {
      VARIANT_BOOL can = VARIANT_FALSE;
      HRESULT hr = get_CanMakeMultiValue(&can);
      if (FAILED(hr)) return hr;
      if (can == VARIANT_FALSE) {
        CBstr column;
        {
          ValuesGuard guard(*lock_);
          column = state_.columnName;
        }
        return Global::MakeFormatKxError(kFieldInvalidRequest, kMultiValueUnchangeableText, column, nullptr);
      }
    }
    LONG size = 0;
    {
      ValuesGuard guard(*lock_);
      // A repeated value ends here, so neither the size nor the transition logic is touched again.
      if (state_.isMultiValue == on) return S_OK;
      state_.isMultiValue = on;
      state_.updated = true;
      size = state_.fieldSize;
    }
    // Several values need room for at least 255 characters: a size of 40 grows to 255, one of 300
    // stays. Switching off does not shrink the field.
    if (on && size < 255) {
      HRESULT hr = put_FieldSize(255);
      if (FAILED(hr)) return hr;
    }
    // Transition logic is set to the opposite of the multi-value flag.
    return put_IsTransitionLogic(on ? VARIANT_FALSE : VARIANT_TRUE);
  });
}

// ---- Text search and the output sanitization ----

HRESULT CCustomizationField::get_CanMakeSearchable(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_CanMakeSearchable", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    LONG type = 0;
    HRESULT hr = ComputeType(type);
    if (FAILED(hr)) return hr;
    // Each condition that fails from here on leaves the answer at no with S_OK. The table list
    // comes last, since it needs calls to the root.
    if (!IsTextType(type)) return S_OK;
    CKxUserSession* session = Link().UserSession();
    if (!session || !session->SearchSupported()) return S_OK;
    const State state = Snapshot();
    if (!state.referenceTable.IsEmpty()) return S_OK;
    CComPtr<ICustomization> customization;
    hr = Customization(customization);
    if (FAILED(hr)) return hr;
    bool searchable = false;
    hr = IsTableTextSearchable(customization, state.tableName, searchable);
    if (FAILED(hr)) return hr;
    *pVal = searchable ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationField::put_OutputSanitizationType(BSTR newVal) {
  return KxMethod(this, "put_OutputSanitizationType", [&]() -> HRESULT {
    if (!newVal) return E_POINTER;
    CBstr text(newVal);
    // Stored values are lower case, which is why the comparisons below can be exact: "HTML" is
    // kept as "html".
    text.MakeLower();
    {
      ValuesGuard guard(*lock_);
      if (state_.outputSanitizationType.Compare(text) == 0) return S_OK;
    }
    if (text.Compare(u"none") != 0 && text.Compare(u"text") != 0 && text.Compare(u"html") != 0) {
      return FailField(kFieldInvalidParamEnum, kNotInPredefinedSetText);
    }
    // "none" fits every type, so the type is computed only for the other two values. This happens
    // between the two guards, because ComputeType may call the fields section.
    if (text.Compare(u"none") != 0) {
      LONG type = 0;
      HRESULT hr = ComputeType(type);
      if (FAILED(hr)) return hr;
      if (!IsTextType(type)) {
        return FailField(kFieldInvalidParam, u"Sanitization type can only be set for fields of types String or Memo.");
      }
    }
    ValuesGuard guard(*lock_);
    state_.outputSanitizationType = text;
    state_.updated = true;
    return S_OK;
  });
}
