/*
 * Finds, or creates and rewrites, the asset relation marked as an entity's data, working only
 * through the COM interfaces of the factory it is given. Both entry points clear the out pointer,
 * then get the marked relations through one shared filter step. Finding hands out the first of
 * them; creating reuses that first one or adds a new one, writes its fields and posts it before
 * handing it out. A failure on the way leaves the caller's pointer null.
 */
#include "instances/data_relation.h"

#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "metadata_filters.h"

namespace {

// A by-reference VARIANT's value; the value itself otherwise.
const VARIANT& Given(const VARIANT& value) {
  // Follows one level of reference only; the result refers to the caller's VARIANT and must not
  // outlive it.
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// The list of the factory's relations marked as the data, or E_POINTER.
HRESULT DataRelations(IDispatch* relationFactory, CComPtr<IBaseFactory>& factory, CComPtr<IList>& list) {
  if (!relationFactory) return E_POINTER;
  if (FAILED(relationFactory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory))) || !factory)
    return E_POINTER;
  CComPtr<IDispatch> made;
  HRESULT hr = factory->get_Filter(&made);
  if (FAILED(hr)) return hr;
  CComPtr<IKxFilter2> filter;
  if (!made || FAILED(made->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter))) || !filter)
    return E_POINTER;
  hr = filter->put_Filter(CComBSTR(u"ASR_THE_DATA"), CComBSTR(u"Y"));
  if (FAILED(hr)) return hr;
  hr = filter->NewList(&list);
  if (FAILED(hr)) return hr;
  // FirstItem calls the list unchecked, so a success without a list has to fail here.
  return list ? S_OK : E_POINTER;
}

// The list's first item, or null (S_FALSE) for an empty list.
HRESULT FirstItem(IList* list, IDispatch** item) {
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  if (count < 1) return S_FALSE;
  _variant_t first;
  // List positions start at 1, so a count of 1 means item 1 exists.
  hr = list->get_Item(1, &first);
  if (FAILED(hr)) return hr;
  if (first.vt != VT_DISPATCH || !first.pdispVal) return E_POINTER;
  *item = first.pdispVal;
  (*item)->AddRef();
  return S_OK;
}

}  // namespace

namespace Global {

HRESULT FindDataRelation(IDispatch* relationFactory, IDispatch** relation) {
  if (!relation) return E_POINTER;
  *relation = nullptr;
  CComPtr<IBaseFactory> factory;
  CComPtr<IList> list;
  const HRESULT hr = DataRelations(relationFactory, factory, list);
  if (FAILED(hr)) return hr;
  return FirstItem(list, relation);
}

HRESULT CreateDataRelation(IDispatch* relationFactory, LONG resourceId, const VARIANT& mapping, IDispatch** relation) {
  if (!relation) return E_POINTER;
  *relation = nullptr;
  CComPtr<IBaseFactory> factory;
  CComPtr<IList> list;
  HRESULT hr = DataRelations(relationFactory, factory, list);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> item;
  hr = FirstItem(list, &item);
  // S_FALSE is not a failure: an empty list passes with a null item, which selects the AddItem
  // branch.
  if (FAILED(hr)) return hr;
  if (!item) {
    _variant_t none;
    none.vt = VT_NULL;
    hr = factory->AddItem(none, &item);
    if (FAILED(hr)) return hr;
  }
  CComPtr<IBaseField> fields;
  if (!item || FAILED(item->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&fields))) || !fields)
    return E_POINTER;
  const VARIANT& map = Given(mapping);
  // COM passes an omitted optional argument as VT_ERROR. Without a mapping the field is not
  // written, so a reused relation is not given an empty one.
  const bool mapped = map.vt != VT_EMPTY && map.vt != VT_NULL && map.vt != VT_ERROR;
  const struct {
    const WCHAR* name;
    _variant_t value;
  } items[] = {{u"ASR_RELATED_ID", _variant_t(resourceId)},
               {u"ASR_RELATED_TYPE", _variant_t(u"RESOURCES")},
               {u"ASR_THE_DATA", _variant_t(u"Y")},
               {u"ASR_ORDER", _variant_t(u"-1")}};
  for (const auto& field : items) {
    hr = fields->put_Field(CComBSTR(field.name), field.value);
    if (FAILED(hr)) return hr;
  }
  if (mapped) {
    hr = fields->put_Field(CComBSTR(u"ASR_DATA_MAPPING"), map);
    if (FAILED(hr)) return hr;
  }
  // A failed Post returns before Detach, so the local pointer still releases the relation.
  hr = fields->Post();
  if (FAILED(hr)) return hr;
  *relation = item.Detach();
  return S_OK;
}

}  // namespace Global
