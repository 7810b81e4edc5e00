/*
 * Answers lookups, lists, changes and by-code values from the fields section's current snapshot. A
 * lookup takes a shared pointer to the snapshot and searches its maps without the lock, which
 * works because published maps do not change and the pointer keeps them alive through a load.
 * Field values can change in place, so code that reads them through StateLocked first takes the
 * section's lock. The mask of all groups comes from the customization root and is therefore
 * fetched before that lock is taken.
 */
#include "customization/fields_section.h"
#include "customization/field_errors.h"

#include "customization/customization_field.h"
#include "customization/field_record_texts.h"
#include "customization/project_customization.h"
#include "customization/section_maker.h"
#include "customization_sections.h"
#include "framework_seams.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/group_list.h"

namespace {

// A null BSTR is COM's other form of the empty string, so the two are treated alike.
const WCHAR* TextOf(BSTR text) { return text ? static_cast<const WCHAR*>(text) : u""; }

// The variant borrows the field without adding a reference, so it must not be cleared here:
// VariantClear would release a reference that was never taken. The cast names the same base as
// get_Field, so both hand out the same dispatch pointer for a field.
HRESULT AddField(IList* list, CCustomizationField* field) {
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = static_cast<IDispatchImpl<ICustomizationField7>*>(field);
  return list->Add(item);
}

}  // namespace

CCustomizationFields::CCustomizationFields() : CSnapshotSection(u"Fields") {}

std::shared_ptr<CComAutoCriticalSection> CCustomizationFields::SharedLock() const { return sharedLock_; }

HRESULT CCustomizationFields::LoadSection(const VARIANT& section) {
  if (section.vt != VT_BSTR) return Global::MakeError(E_INVALIDARG, u"The fields section is not a text.", GUID_NULL, GUID_NULL);
  // A null BSTR is loaded as an empty text and ends in the same error as one, not in a crash.
  return ParseSectionText(section.bstrVal ? section.bstrVal : u"");
}

HRESULT CCustomizationFields::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT { return ParseInto(text); });
}

// Null names are looked up as empty ones. The returned pointer holds its own reference, so the
// field stays valid when a load replaces the snapshot.
CComPtr<CCustomizationField> CCustomizationFields::Find(const WCHAR* table, const WCHAR* column) {
  std::shared_ptr<const CFieldsSnapshot> snapshot = Current();
  auto columns = snapshot->tables.find(CBstr(table ? table : u""));
  if (columns == snapshot->tables.end()) return nullptr;
  auto field = columns->second.find(CBstr(column ? column : u""));
  return field == columns->second.end() ? CComPtr<CCustomizationField>() : field->second;
}

// ---- Changes ----

CBstr CCustomizationFields::AllGroupsMaskOrZero() {
  CComPtr<ICustomization> customization;
  CBstr mask(u"0");
  if (SUCCEEDED(Global::CustomizationOfProject(ProjectKeyCopy(), customization)) && customization) {
    // The mask is set back because a failed call may have written part of it.
    if (FAILED(Global::AllGroupsMask(customization, mask))) mask = u"0";
  }
  return mask;
}

namespace {

// The new-defect mask a field hands out: one not yet computed ("0") stands for all groups.
const CBstr& NewBugMaskOf(const CCustomizationField::State& state, const CBstr& allGroups) {
  // Returns a reference to one of its two arguments, so both must outlive the result. With
  // allGroups 111 a field's mask 0 gives 111, while 010 is returned as it is.
  return state.visibleInNewBugMask.Compare(u"0") == 0 ? allGroups : state.visibleInNewBugMask;
}

}  // namespace

HRESULT CCustomizationFields::GetChangesText(CBstr& changes) {
  return SectionOperation([&]() -> HRESULT {
    std::shared_ptr<const CFieldsSnapshot> snapshot = Current();
    // Without an updated field the root is not asked for its groups at all, and the result is an
    // empty text.
    if (!AnyUpdated(*snapshot)) {
      changes = CBstr();
      return S_OK;
    }
    const CBstr allGroups = AllGroupsMaskOrZero();  // the root is asked outside the section's lock
    CChangesTextWriter writer;
    // AnyUpdated has released the lock by now, so the flag is tested again for each field below,
    // and setters that ran in between are included. The snapshot is the one taken at the start,
    // even if a load has replaced it since.
    SectionLock lock(sectionLock_);
    for (const auto& table : snapshot->tables) {
      for (const auto& column : table.second) {
        const CCustomizationField::State& state = column.second->StateLocked();
        if (state.updated) Global::AddFieldChangesRecord(state, NewBugMaskOf(state, allGroups), writer);
      }
    }
    changes = writer.Text();
    return S_OK;
  });
}

bool CCustomizationFields::AnyUpdated(const CFieldsSnapshot& snapshot) {
  // The flags are written by the field setters under this same lock. Callers must not rely on the
  // answer staying true once it is released.
  SectionLock lock(sectionLock_);
  for (const auto& table : snapshot.tables) {
    for (const auto& column : table.second) {
      if (column.second->StateLocked().updated) return true;
    }
  }
  return false;
}

HRESULT CCustomizationFields::IsSectionChanged(bool& changed) {
  return SectionOperation([&]() -> HRESULT {
    changed = AnyUpdated(*Current());
    return S_OK;
  });
}

HRESULT CCustomizationFields::ReadDefinitions(const std::vector<int>& items, DefinitionTables& tables) {
  return SectionOperation([&]() -> HRESULT {
    tables.clear();
    // Has to come before the lock, because it calls the root.
    const CBstr allGroups = AllGroupsMaskOrZero();
    SectionLock lock(sectionLock_);  // one whole load: no swap and no setter while the values are read
    // The member is read directly, not through Current(): the lock is already held and keeps the
    // snapshot in place for the whole loop.
    for (const auto& table : snapshot_->tables) {
      tables.emplace_back(table.first, std::vector<std::vector<CBstr>>());
      // The reference is good only until the next table is appended, which may move the outer
      // vector's elements; it is not used beyond this pass.
      std::vector<std::vector<CBstr>>& fields = tables.back().second;
      fields.reserve(table.second.size());
      for (const auto& column : table.second) {
        const CCustomizationField::State& state = column.second->StateLocked();
        const CBstr& newBugMask = NewBugMaskOf(state, allGroups);
        std::vector<CBstr> values;
        values.reserve(items.size());
        // One text per requested item, in the order asked: items 4, -1, 7 give three values with
        // the second empty. Leaving out the unknown item would shift the later values, and
        // CFieldDefinition::ReadColumn would return them for the wrong columns.
        for (int item : items) values.push_back(item < 0 ? CBstr() : Global::FieldItemText(state, newBugMask, item));
        fields.push_back(std::move(values));
      }
    }
    return S_OK;
  });
}

// ---- ICustomizationFields ----

HRESULT CCustomizationFields::get_Field(BSTR TableName, BSTR FieldName, IDispatch** pVal) {
  return KxMethod(this, "get_Field", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const CFieldsSnapshot> snapshot = Current();
    auto columns = snapshot->tables.find(CBstr(TextOf(TableName)));
    // A table whose column map is empty gets the same error as an unknown table; a wrong column in
    // a table that has fields gets the other text.
    if (columns == snapshot->tables.end() || columns->second.empty())
      return Global::MakeKxError(kFieldGeneralError, kNoFieldsOfEntityText, GetObjectCLSID(), GUID_NULL);
    auto field = columns->second.find(CBstr(TextOf(FieldName)));
    if (field == columns->second.end())
      return Global::MakeKxError(kFieldGeneralError, kInvalidFieldNameText, GetObjectCLSID(), GUID_NULL);
    *pVal = static_cast<IDispatchImpl<ICustomizationField7>*>(field->second.p);
    (*pVal)->AddRef();
    return S_OK;
  });
}

HRESULT CCustomizationFields::get_Fields(BSTR TableName, IList** pVal) {
  return KxMethod(this, "get_Fields", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const CFieldsSnapshot> snapshot = Current();
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    const CBstr table(TextOf(TableName));
    for (const auto& entry : snapshot->tables) {
      // A null or empty table name lists the fields of all tables, in table and then column order.
      // An unknown name gives an empty list and no error, unlike get_Field.
      if (!table.IsEmpty() && entry.first.CompareNoCase(table.GetString()) != 0) continue;
      for (const auto& column : entry.second) {
        hr = AddField(list, column.second);
        // The half-filled list is released on return and the caller's pointer stays null.
        if (FAILED(hr)) return hr;
      }
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationFields::get_FieldExists(BSTR TableName, BSTR FieldName, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_FieldExists", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Find(TextOf(TableName), TextOf(FieldName)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationFields::GetFieldsDigestPublic(BSTR* pVal) {
  return KxMethod(this, "GetFieldsDigestPublic", [&]() -> HRESULT { return GetDigest(pVal); });
}

// This overload hides the base class's GetDigest, hence the qualified call in the body. The caller
// receives a newly allocated string and has to free it.
HRESULT CCustomizationFields::GetDigest(BSTR* digest) {
  if (!digest) return E_POINTER;
  *digest = CCustomizationPartDigest::GetDigest().AllocSysString();
  return *digest ? S_OK : E_OUTOFMEMORY;
}

// ---- IByCodeCustomization ----

HRESULT CCustomizationFields::CodeToValue(BSTR ReferenceTable, BSTR NameColumn, LONG Code, VARIANT* Value) {
  return KxMethod(this, "CodeToValue", [&]() -> HRESULT {
    if (!Value) return E_POINTER;
    VariantInit(Value);
    // The copied pointer keeps the values alive after the temporary snapshot pointer is gone. It
    // needs no null test: a new snapshot starts with an empty value table, and a load replaces it
    // only with one that was read.
    std::shared_ptr<const CByCodeValues> values = Current()->byCode;
    CBstr text;
    // When nothing is found, Value stays VT_EMPTY from the initialisation above, so the caller may
    // clear it in either case.
    if (!values->CodeToValue(TextOf(ReferenceTable), TextOf(NameColumn), Code, text))
      return Global::MakeError(E_FAIL, u"The code has no value.", GetObjectCLSID(), GUID_NULL);
    Value->vt = VT_BSTR;
    Value->bstrVal = text.AllocSysString();
    return Value->bstrVal ? S_OK : E_OUTOFMEMORY;
  });
}

namespace Global {

HRESULT MakeFieldsSection(IUnknown** object, CCustomizationSection** section) {
  return MakeCustomizationSection<CCustomizationFields>(object, section);
}

}  // namespace Global
