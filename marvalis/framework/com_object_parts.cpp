#include "framework/com_object_parts.h"

#include "kx/com/global_interface_table.h"

HRESULT CFreeThreadedMarshalerPart::CreateMarshaler(IUnknown* controlling) {
  if (!controlling) return E_POINTER;
  marshaler_.Release();
  return CoCreateFreeThreadedMarshaler(controlling, &marshaler_);
}

HRESULT CExtensionsAggregator::AggregateExtension(IUnknown* extension) {
  if (!extension) return E_POINTER;
  extensions_.emplace_back(extension);
  return S_OK;
}

HRESULT CExtensionsAggregator::KxBlindQuery(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const CComPtr<IUnknown>& extension : extensions_) {
    if (extension && SUCCEEDED(extension->QueryInterface(iid, out)) && *out) return S_OK;
    *out = nullptr;
  }
  return S_FALSE;
}
