// CReqFactory: which of the factory's fields a requirement type uses and requires
// (ISupportEntityTypes), with the per-type caches.
#include "requirements/req_factory.h"

#include "customization_fields.h"
#include "kx/com/combstr.h"
#include "metadata/field_object.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "metadata_field_objects.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/list_items.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// The BSTR's text, its embedded nulls kept; empty for null.
std::u16string FieldsBstrString(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// Goes with KxOLE_INVALID_PARAM into MakeKxErrorId when no cache entry can be had for the asked
// type.
constexpr UINT kFieldsNoSuchTypeText = 457;  // "The specified subtype does not exist."

// The column name of a typed field's customization field; empty when it cannot be read.
std::u16string ColumnOf(ICustomizationTypedField* typed) {
  // get_Field hands out a plain IDispatch, so the column name takes a second step through
  // ICustomizationField. A failure at either step gives an empty text, not an error.
  CComPtr<IDispatch> field;
  if (FAILED(typed->get_Field(&field)) || !field) return {};
  CComPtr<ICustomizationField> customizationField;
  if (FAILED(field->QueryInterface(KxIidOf<ICustomizationField>(), reinterpret_cast<void**>(&customizationField))) ||
      !customizationField) {
    return {};
  }
  CComBSTR column;
  if (FAILED(customizationField->get_ColumnName(&column))) return {};
  return FieldsBstrString((column));
}

// The typed fields of the type by column name, with their required flags.
struct TypedColumn {
  std::u16string column;
  VARIANT_BOOL required;
};

// Keeps the order of the list. Items that are no typed fields are left out, while a typed field
// whose column cannot be read stays in with an empty column.
std::vector<TypedColumn> TypedColumnsOf(IList* typedFields) {
  std::vector<TypedColumn> columns;
  static_cast<void>(Global::ForEachListItem(typedFields, [&](const VARIANT& item) -> HRESULT {
    CComPtr<ICustomizationTypedField> typed = Global::ListItemAs<ICustomizationTypedField>(item);
    if (!typed) return S_OK;
    VARIANT_BOOL required = VARIANT_FALSE;
    // A failed read may have touched the variable, so it is set back: an unreadable flag counts as
    // not required.
    if (FAILED(typed->get_IsRequired(&required))) required = VARIANT_FALSE;
    columns.push_back({ColumnOf(typed), required});
    return S_OK;
  }));
  return columns;
}

}  // namespace

// Joins two lists by column name: what the customization says of the type, and the factory's own
// fields. The result is a list of new field objects plus a set of names, and both are stored only
// after the whole build has succeeded, so a failed build leaves no half-filled entry.
HRESULT CReqFactory::BuildTypedFields(const CBstr& typeName, CComPtr<IList>& stored) {
  CComPtr<IList> typedFields;
  if (FAILED(GetTypeFields(typeName, &typedFields)) || !typedFields) return E_FAIL;
  CComPtr<IList> own;
  if (FAILED(KxImpl().get_Fields(&own)) || !own) return E_FAIL;
  const std::vector<TypedColumn> columns = TypedColumnsOf(typedFields);

  // Fresh copies of the factory's fields that the type lists, each told the type's required flag.
  CComPtr<IList> copy;
  HRESULT hr = Global::CreatePlainList(&copy);
  if (FAILED(hr)) return hr;
  // IsFieldRelevantToType is answered from this set, GetTypedFields from the list; the set may
  // hold more names than the list.
  CRequirementTypeCaches::NameSet names;
  hr = Global::ForEachListItem(own, [&](const VARIANT& item) -> HRESULT {
    CComPtr<IKxField> field = Global::ListItemAs<IKxField>(item);
    if (!field) return S_OK;
    CComBSTR name;
    LONG type = 0;
    // A field that cannot tell its name or type is passed over and does not fail the build.
    if (FAILED(field->get_Name(&name)) || FAILED(field->get_Type(&type))) return S_OK;
    const std::u16string nameText = FieldsBstrString(name);
    const TypedColumn* match = nullptr;
    // The comparison is exact and case-sensitive: a field RQ_ORDER_ID is matched by the column
    // RQ_ORDER_ID but not by rq_order_id. Here it only matters whether there is a match at all;
    // the flags are applied further down.
    for (const TypedColumn& column : columns)
      if (column.column == nameText) match = &column;
    if (!match) return S_OK;
    CComPtr<IKxField> fresh;
    // Unlike an unreadable field, a field that the type lists but that cannot be copied is an
    // error of the build.
    if (FAILED(Global::CreateFieldObject(nullptr, Link(), nameText.c_str(), type, false, &fresh)) || !fresh)
      return MakeKxErrorCode(KxOLE_UNEXPECTED);
    // Each entry with this column passes its flag on, in list order. A copy without the internal
    // property interface is still listed, just without the type's flag.
    for (const TypedColumn& column : columns) {
      if (column.column != nameText) continue;
      CComPtr<IDispatch> property;
      CComPtr<_IFieldPropertyInt_> internal;
      if (SUCCEEDED(fresh->get_Property(&property)) && property &&
          SUCCEEDED(property->QueryInterface(KxIidOf<_IFieldPropertyInt_>(), reinterpret_cast<void**>(&internal))) &&
          internal) {
        static_cast<void>(internal->SetRequiredByType(column.required));
      }
    }
    names.insert(nameText);
    VARIANT value;
    // The variant borrows the pointer and is not cleared; the reference of fresh itself is
    // released when the callback returns.
    value.vt = VT_DISPATCH;
    value.pdispVal = fresh;
    return copy->Add(value);
  });
  if (FAILED(hr)) return hr;

  // The inactive system fields of the table count as the type's too.
  CComPtr<CSystemFields> systemFields;
  // These names go into the set only. An inactive system field is therefore relevant to the type,
  // yet gets no field object from this step. When the system fields cannot be had, the entry is
  // stored without them.
  if (SUCCEEDED(Global::GetProjectSystemFields(Link(), systemFields)) && systemFields) {
    CFRec selection;
    selection.AddItem(u"SF_TABLE_NAME", TableName().GetString());
    selection.AddItem(u"SF_IS_SYSTEM", u"Y");
    selection.AddItem(u"SF_IS_ACTIVE", u"N");
    selection.WriteRecord();
    CBstrList inactive;
    if (SUCCEEDED(systemFields->GetFieldList(CBstr(selection.Buffer()), inactive)))
      for (const CBstr& name : inactive) names.insert(std::u16string(name.GetString()));
  }
  // The pointer that comes back is used instead of copy, because another thread may have stored an
  // entry for the same type in the meantime.
  stored = typeCaches_.Store(std::u16string(typeName.GetString()), copy, std::move(names));
  return stored ? S_OK : E_FAIL;
}

HRESULT CReqFactory::GetTypedFields(BSTR TypeId, IList** fields) {
  return KxPartMethod(KxImpl().Site(), "GetTypedFields", [&]() -> HRESULT {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    try {
      const CBstr typeName(KxBstrText(TypeId));
      // No lock of the factory is held between this look and the build, so two threads may build
      // the same type at once; Store settles which result is kept.
      CComPtr<IList> cached = typeCaches_.Fields(std::u16string(typeName.GetString()));
      if (!cached) {
        const HRESULT hr = BuildTypedFields(typeName, cached);
        if (FAILED(hr)) return hr;
      }
      *fields = cached.Detach();
      return S_OK;
    } catch (...) {
      return MakeKxErrorCode(KxOLE_UNEXPECTED);
    }
  });
}

// Answers from the name set of the type's cache entry. FindRelevance returns whether the type has
// an entry, and found tells whether the field is in it, so an unknown type and an irrelevant field
// stay apart.
HRESULT CReqFactory::IsFieldRelevantToType(BSTR Field, BSTR TypeId, VARIANT_BOOL* relevant) {
  return KxPartMethod(KxImpl().Site(), "IsFieldRelevantToType", [&]() -> HRESULT {
    if (!relevant) return E_NOTIMPL;
    *relevant = VARIANT_FALSE;
    try {
      const std::u16string type = FieldsBstrString(TypeId);
      const std::u16string field = FieldsBstrString(Field);
      bool found = false;
      if (!typeCaches_.FindRelevance(type, field, found)) {
        CComPtr<IList> built;
        // Called only to fill the cache; the list is dropped. Its result is ignored because the
        // second FindRelevance decides, so a build that failed for another reason is also reported
        // as a missing type.
        static_cast<void>(GetTypedFields(TypeId, &built));
        if (!typeCaches_.FindRelevance(type, field, found))
          return MakeKxErrorId(KxOLE_INVALID_PARAM, kFieldsNoSuchTypeText);
      }
      *relevant = found ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    } catch (...) {
      return MakeKxErrorCode(KxOLE_UNEXPECTED);
    }
  });
}

// Asks the customization on each call and does not touch the per-type caches, so ClearTypeCaches
// makes no difference here.
HRESULT CReqFactory::IsFieldRequiredInType(BSTR Field, BSTR TypeId, VARIANT_BOOL* required) {
  return KxPartMethod(KxImpl().Site(), "IsFieldRequiredInType", [&]() -> HRESULT {
    if (!required) return E_FAIL;
    *required = VARIANT_FALSE;
    try {
      CComPtr<ICustomizationTypedField> typed;
      // A failed lookup of any kind, a missing customization included, leaves the answer at false
      // with S_OK.
      if (FAILED(GetTypeField(KxBstrText(TypeId), KxBstrText(Field), &typed)) || !typed) return S_OK;
      return typed->get_IsRequired(required);
    } catch (...) {
      return MakeKxErrorCode(KxOLE_UNEXPECTED);
    }
  });
}
