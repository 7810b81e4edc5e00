// Walking the items of a list object (1 to Count, in order) without each caller repeating the
// count, the item copy and its release.
#pragma once

#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"

namespace Global {

// Calls visit(const VARIANT& item) for every item. The first failure of the count, of an item
// read or of visit ends the walk with that HRESULT; success codes of visit go on. A null list has
// no items.
template <class Visit>
HRESULT ForEachListItem(IList* list, Visit&& visit) {
  LONG count = 0;
  if (list) {
    const HRESULT hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
  }
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    HRESULT hr = list->get_Item(i, &item);
    if (FAILED(hr)) return hr;
    hr = visit(static_cast<const VARIANT&>(item));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The item's object as interface I; null for an item that holds no object or one without I.
template <class I>
CComPtr<I> ListItemAs(const VARIANT& item) {
  CComPtr<I> object;
  if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal) {
    static_cast<void>(item.punkVal->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&object)));
  }
  return object;
}

}  // namespace Global
