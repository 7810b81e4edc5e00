// CSystemFields: the objects of reference fields for reads. An id of an entity table becomes the
// entity its factory gives (a list of them for several ids); a code of another reference table
// becomes the value the customization's by-code values show for it.
#include "connection/factory_by_type_name.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/variant.h"
#include "metadata/field_customization.h"
#include "metadata/object_type_manager.h"
#include "metadata/system_fields.h"
#include "metadata/system_fields_facts.h"
#include "metadata/system_fields_text.h"
#include "metadata_system_fields.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

// Fields that name an entity by id but are read as the raw id.
const WCHAR* const kRawIdFields[] = {u"RN_TEST_ID", u"RN_TESTCYCL_ID", u"RN_CYCLE_ID", u"KPI_DEFINITION_ID"};

bool IsRawIdField(const CBstr& field) {
  for (const WCHAR* name : kRawIdFields)
    if (lstrcmpiW(field, name) == 0) return true;
  return false;
}

bool IsNumber(const VARIANT& value) {
  switch (value.vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_UI1: case VT_UI2: case VT_UI4: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// The ";"-separated pieces of a multi-value text, without blanks around them, empty ones dropped.
CBstrList Pieces(const CBstr& text) {
  CBstrList pieces;
  for (CBstr piece : SplitFieldNames(text)) {
    piece.Trim();
    if (!piece.IsEmpty()) pieces.push_back(piece);
  }
  return pieces;
}

// The id a factory is asked for: the piece as the type's id kind when it converts, else as text.
VARIANT IdOf(const CBstr& piece, VARTYPE idKind) {
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_BSTR;
  id.bstrVal = piece.AllocSysString();
  if (idKind != VT_BSTR) {
    VARIANT converted;
    VariantInit(&converted);
    if (SUCCEEDED(VariantChangeTypeEx(&converted, &id, LOCALE_INVARIANT, 0, idKind))) {
      VariantClear(&id);
      id = converted;
    }
  }
  return id;
}

HRESULT EntityObjects(const CRemApiLinkXPtr& link, const CObjectTypeInfo& type, bool many, VARIANT& value) {
  CComPtr<IDispatch> factoryObject;
  HRESULT hr = Global::GetFactoryByTypeName(link, type.tableName_, &factoryObject);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> factory;
  if (!factoryObject ||
      FAILED(factoryObject->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory))) || !factory)
    return Global::MakeError(E_NOINTERFACE, u"The factory of the referenced entity type gives no entities.", GUID_NULL,
                             GUID_NULL);
  if (!many) {
    CComPtr<IDispatch> item;
    hr = factory->get_Item(value, &item);
    if (FAILED(hr)) return hr;
    VariantClear(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = item.Detach();
    return S_OK;
  }
  CComPtr<IList> list;
  CComBSTR emptyFilter(u"[empty]");
  hr = factory->NewList(emptyFilter, &list);
  if (FAILED(hr)) return hr;
  if (!list) return E_POINTER;
  for (const CBstr& piece : Pieces(CBstr(value.bstrVal))) {
    VARIANT id = IdOf(piece, type.idKind_);
    CComPtr<IDispatch> item;
    hr = factory->get_Item(id, &item);
    VariantClear(&id);
    if (FAILED(hr)) return hr;
    VARIANT entry;
    VariantInit(&entry);
    entry.vt = VT_DISPATCH;
    entry.pdispVal = item;
    hr = list->Add(entry);
    if (FAILED(hr)) return hr;
  }
  VariantClear(&value);
  value.vt = VT_DISPATCH;
  return list->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&value.pdispVal));
}

// The value shown for one code; the by-code values' failure when they do not know it.
HRESULT ShownValue(IByCodeCustomization* byCode, const CBstr& table, const CBstr& column, LONG code, VARIANT& shown) {
  CComBSTR tableText(table.GetString()), columnText(column.GetString());
  return byCode->CodeToValue(tableText, columnText, code, &shown);
}

}  // namespace

HRESULT CSystemFields::FieldValueToObject(const CBstr& field, VARIANT* value, const CRemApiLinkXPtr& link) {
  return FieldValueToObject(field, FieldFacts(*this, field), value, link);
}

HRESULT CSystemFields::FieldValueToObject(const CBstr& field, const FieldFacts& facts, VARIANT* value,
                                          const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  return KxHelperMethod([&]() -> HRESULT {
    const CBstr table = facts.Get(Fact::ReferenceTable);
    if (table.IsEmpty() || IsRawIdField(field)) return S_OK;
    LONG dataType = -1;
    if (FAILED(GetFieldDataType(facts, &dataType))) return S_OK;
    const bool many = lstrcmpiW(facts.Get(Fact::IsMultiValue), u"Y") == 0;
    const bool single = !many && (dataType == KxOLE_LONG || dataType == KxOLE_REQUIREMENT_TYPE_ID) && IsNumber(*value);
    const bool text = many && dataType == KxOLE_STRING && value->vt == VT_BSTR;
    if (!single && !text) return S_OK;

    if (const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(table))
      return EntityObjects(link, *type, many, *value);

    CComPtr<ICustomization> customization;
    HRESULT hr = FieldCustomization::Root(projectData_, link, customization);
    if (FAILED(hr)) return hr;
    CComPtr<IByCodeCustomization> byCode;
    hr = FieldCustomization::ByCodeValues(customization, byCode);
    if (FAILED(hr)) return hr;
    const CBstr column = facts.Get(Fact::ReferenceNameColumn);
    if (single) {
      VARIANT code;
      VariantInit(&code);
      hr = VariantChangeType(&code, value, 0, VT_I4);
      if (FAILED(hr)) return hr;
      VARIANT shown;
      VariantInit(&shown);
      hr = ShownValue(byCode, table, column, code.lVal, shown);
      if (FAILED(hr)) return hr;
      VariantClear(value);
      *value = shown;
      return S_OK;
    }
    // Several codes: each shows its value, joined in their order.
    CBstrList shownTexts;
    for (const CBstr& piece : Pieces(CBstr(value->bstrVal))) {
      LONG code = 0;
      if (!ReadWholeNumber(piece, code)) return E_FAIL;
      VARIANT shown;
      VariantInit(&shown);
      hr = ShownValue(byCode, table, column, code, shown);
      if (SUCCEEDED(hr)) hr = VariantChangeType(&shown, &shown, 0, VT_BSTR);
      if (FAILED(hr)) {
        VariantClear(&shown);
        return hr;
      }
      shownTexts.push_back(CBstr(shown.bstrVal));
      VariantClear(&shown);
    }
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = JoinFieldNames(shownTexts).AllocSysString();
    return S_OK;
  });
}
