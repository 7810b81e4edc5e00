/*
 * Flattens the argument of a removal into a plain vector of values. By-reference wrapping is
 * undone first, then the resulting type picks one route: array, list object or single value. The
 * vector is cleared at the start, and a failure midway leaves the items read so far in it, so it
 * counts only with success.
 */
#include "framework/removal_items.h"

#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/safearray.h"

namespace Global {

namespace {

HRESULT ArrayItems(SAFEARRAY* array, std::vector<_variant_t>& items) {
  if (!array) return S_OK;
  if (SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  VARTYPE type = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(array, &type)) || type != VT_VARIANT) return E_INVALIDARG;
  LONG lower = 0;
  LONG upper = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
  if (FAILED(hr)) return hr;
  // Runs over the array's own bounds, so any lower bound works: 1..3 gives three items, and 0..-1
  // gives none.
  for (LONG index = lower; index <= upper; ++index) {
    _variant_t element;
    hr = SafeArrayGetElement(array, &index, &element);
    if (FAILED(hr)) return hr;
    items.push_back(element);
  }
  return S_OK;
}

HRESULT ListItems(IList* list, std::vector<_variant_t>& items) {
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG index = 1; index <= count; ++index) {
    _variant_t item;
    hr = list->get_Item(index, &item);
    if (FAILED(hr)) return hr;
    items.push_back(item);
  }
  return S_OK;
}

}  // namespace

HRESULT CollectRemovalItems(const VARIANT& ids, std::vector<_variant_t>& items) {
  items.clear();
  const VARIANT* value = &ids;
  if ((ids.vt & VT_BYREF) && ids.vt == (VT_BYREF | VT_VARIANT)) value = ids.pvarVal;
  if (!value) return E_INVALIDARG;
  // Holds the dereferenced copy; `value` may point at it, so it must live to the end of the
  // function.
  _variant_t own;
  if (value->vt & VT_BYREF) {
    // A by-reference value of any other type is read through once.
    if (FAILED(VariantCopyInd(&own, value))) return E_INVALIDARG;
    value = &own;
  }
  if (value->vt == VT_EMPTY || value->vt == VT_NULL) return E_INVALIDARG;
  if (value->vt & VT_ARRAY) {
    if ((value->vt & VT_TYPEMASK) != VT_VARIANT) return E_INVALIDARG;
    return ArrayItems(value->parray, items);
  }
  // An object without IList, or a null one, falls through as the single item.
  if ((value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) && value->punkVal) {
    CComPtr<IList> list;
    if (SUCCEEDED(value->punkVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list))) && list)
      return ListItems(list, items);
  }
  items.emplace_back(*value);
  return S_OK;
}

}  // namespace Global
