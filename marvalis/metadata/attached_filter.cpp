/*
 * Checks that an automation object can serve as a filter, and reads a filter's text through a
 * second interface of the same object. Both functions report failure by HRESULT, and the text
 * output is written only on success.
 */
#include "metadata/attached_filter.h"

#include "framework_seams.h"
#include "metadata_filters.h"

namespace Global {

HRESULT AsAttachableFilter(IDispatch* object, CComPtr<IKxFilter2>& filter) {
  filter.Release();
  if (!object) return E_INVALIDARG;
  if (FAILED(object->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter))) || !filter) {
    filter.Release();
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT AttachedFilterText(IKxFilter2* filter, CBstr& text) {
  if (!filter) return E_POINTER;
  CComPtr<IKxFilter> face;
  HRESULT hr = filter->QueryInterface(KxIidOf<IKxFilter>(), reinterpret_cast<void**>(&face));
  if (FAILED(hr) || !face) return FAILED(hr) ? hr : E_NOINTERFACE;
  BSTR made = nullptr;
  hr = face->get__Text(&made);
  if (FAILED(hr)) {
    // SysFreeString accepts null, so this holds whether or not the failing call produced a text.
    SysFreeString(made);
    return hr;
  }
  text = CBstr(made);
  SysFreeString(made);
  return S_OK;
}

}  // namespace Global
