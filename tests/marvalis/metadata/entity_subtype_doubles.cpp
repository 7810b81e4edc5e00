/*
 * Fakes the customization side of the entity-subtype view with plain objects whose public members
 * a test fills. A subtype's columns reach the view as a list of typed fields, each leading to a
 * field object that gives its column name by late binding. Factories are found through one global
 * pointer under a lock, so one scope at a time can be in force, and it has to exist before a
 * factory is asked for.
 */
#include "entity_subtype_doubles.h"

#include <mutex>

#include "kx/bstr.h"
#include "kx/text.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/com_text.h"

namespace subtypetest {

namespace {

constexpr DISPID kColumnNameId = 7;

std::mutex g_lock;
Factories* g_factories = nullptr;

// The name is noted before the lookup, so tests see the failed requests too. The getter may run
// only while a scope is alive, since g_factories is null outside one.
HRESULT GetFactory(const CRemApiLinkXPtr&, const WCHAR* typeName, IDispatch** factory) {
  std::lock_guard<std::mutex> guard(g_lock);
  const std::u16string name = typeName ? typeName : u"";
  g_factories->asked.push_back(name);
  auto found = g_factories->byName.find(name);
  if (found == g_factories->byName.end()) return kNoSuchFactory;
  return found->second.CopyTo(factory);
}


// A missing key is answered S_FALSE with an allocated empty string, so the caller still has a
// string to free.
HRESULT Attribute(const std::map<std::u16string, std::u16string>& values, BSTR key, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  auto found = values.find(key ? key : u"");
  if (found == values.end()) {
    *value = SysAllocString(u"");
    return S_FALSE;
  }
  return kxtest::HandText(found->second, value);
}

}  // namespace

HRESULT ColumnField::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT ColumnField::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (count != 1 || lstrcmpiW(names[0], u"ColumnName") != 0) return DISP_E_UNKNOWNNAME;
  ids[0] = kColumnNameId;
  return S_OK;
}

HRESULT ColumnField::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
  if (id != kColumnNameId || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  if (!result) return E_POINTER;
  VariantInit(result);
  result->vt = VT_BSTR;
  return kxtest::HandText(column, &result->bstrVal);
}

HRESULT TypedField::get_Field(IDispatch** out) {
  if (!out) return E_POINTER;
  return field.CopyTo(out);
}

HRESULT Subtype::get_ID(BSTR* out) { return kxtest::HandText(id, out); }
HRESULT Subtype::get_Name(BSTR* out) { return kxtest::HandText(name, out); }

HRESULT Subtype::get_Fields(IList** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ++fieldsAsked;
  if (FAILED(fieldsResult)) return fieldsResult;
  CComPtr<IList> list;
  HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  for (const std::u16string& column : columns) {
    CComPtr<ColumnField> field = kxtest::MakeFake<ColumnField>([&](ColumnField& f) { f.column = column; });
    CComPtr<TypedField> typed = kxtest::MakeFake<TypedField>();
    typed->field = static_cast<IDispatch*>(field.get());
    VARIANT item;
    item.vt = VT_DISPATCH;
    // The variant borrows the pointer that typed holds, so it is not cleared here.
    item.pdispVal = static_cast<ICustomizationTypedField*>(typed.get());
    hr = list->Add(item);
    if (FAILED(hr)) return hr;
  }
  *out = list.Detach();
  return S_OK;
}

HRESULT Subtype::GetAttributeValue(BSTR attributeId, BSTR* value) { return Attribute(attributesById, attributeId, value); }
HRESULT Subtype::GetAttributeValueByName(BSTR attributeName, BSTR* value) {
  return Attribute(attributesByName, attributeName, value);
}

FactoryGetterScope::FactoryGetterScope(Factories& factories) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // The pointer is set before the getter can be reached, and the destructor goes the other way
    // round: getter out first, then the pointer.
    g_factories = &factories;
  }
  seams_.Install(&Global::SetFactoryByTypeNameGetter, &GetFactory);
}

FactoryGetterScope::~FactoryGetterScope() {
  seams_.Restore();
  std::lock_guard<std::mutex> guard(g_lock);
  g_factories = nullptr;
}

}  // namespace subtypetest
