#include "framework/extension_dispatch.h"

#include <mutex>

void XExtensibleDualImpl::AddExtensionInterface(IDispatch* dispatch, IUnknown* keeper) {
  if (!dispatch || !keeper) return;
  std::unique_lock<std::shared_mutex> guard(lock_);
  extensions_.push_back({dispatch, CComPtr<IUnknown>(keeper)});
}

size_t XExtensibleDualImpl::ExtensionInterfaceCount() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return extensions_.size();
}

IDispatch* XExtensibleDualImpl::ExtensionAt(size_t index) const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return index < extensions_.size() ? extensions_[index].dispatch : nullptr;
}

HRESULT XExtensibleDualImpl::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) {
  HRESULT hr = XMultiDualImpl::GetIDsOfNames(riid, names, count, lcid, dispids);
  if (hr != DISP_E_UNKNOWNNAME) return hr;
  for (size_t i = 0;; ++i) {
    IDispatch* extension = ExtensionAt(i);
    if (!extension) return hr;
    if (SUCCEEDED(extension->GetIDsOfNames(riid, names, count, lcid, dispids))) {
      if (dispids[0] < 0 || dispids[0] > 0xFFFF) continue;  // cannot be routed back
      for (UINT n = 0; n < count; ++n)
        if (dispids[n] >= 0) dispids[n] = ((kFirstExtension + static_cast<DISPID>(i)) << 16) | (dispids[n] & 0xFFFF);
      return S_OK;
    }
  }
}

HRESULT XExtensibleDualImpl::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr) {
  const DISPID entry = dispid >= 0 ? (dispid >> 16) : 0;
  if (entry < kFirstExtension)
    return XMultiDualImpl::Invoke(dispid, riid, lcid, flags, params, result, excepinfo, argErr);
  IDispatch* extension = ExtensionAt(static_cast<size_t>(entry - kFirstExtension));
  if (!extension) return DISP_E_MEMBERNOTFOUND;
  return extension->Invoke(dispid & 0xFFFF, riid, lcid, flags, params, result, excepinfo, argErr);
}
