#include "framework/extension_dispatch.h"

#include <mutex>

void CExtensionDispatch::AddExtensionInterface(IDispatch* dispatch, IUnknown* keeper) {
  if (!dispatch || !keeper) return;
  std::unique_lock<std::shared_mutex> guard(lock_);
  extensions_.push_back({dispatch, CComPtr<IUnknown>(keeper)});
}

size_t CExtensionDispatch::ExtensionInterfaceCount() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return extensions_.size();
}

// Entries are only appended, and live as long as this part: the pointer stays valid unlocked.
IDispatch* CExtensionDispatch::ExtensionAt(size_t index) const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return index < extensions_.size() ? extensions_[index].dispatch : nullptr;
}

HRESULT CExtensionDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) {
  if (!names || !dispids || count == 0) return DISP_E_UNKNOWNNAME;
  for (size_t i = 0;; ++i) {
    IDispatch* extension = ExtensionAt(i);
    if (!extension) return DISP_E_UNKNOWNNAME;
    if (SUCCEEDED(extension->GetIDsOfNames(riid, names, count, lcid, dispids))) {
      if (dispids[0] < 0 || dispids[0] > 0xFFFF) continue;  // cannot be routed back
      // Only the member's DISPID carries the index; named-argument DISPIDs stay as given.
      dispids[0] |= (kFirstLateEntry + static_cast<DISPID>(i)) << 16;
      return S_OK;
    }
  }
}

HRESULT CExtensionDispatch::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr) {
  const DISPID entry = dispid >= 0 ? (dispid >> 16) : 0;
  if (entry < kFirstLateEntry) return DISP_E_UNKNOWNINTERFACE;
  IDispatch* extension = ExtensionAt(static_cast<size_t>(entry - kFirstLateEntry));
  if (!extension) return DISP_E_UNKNOWNINTERFACE;  // past the list, as for the own entries
  return extension->Invoke(dispid & 0xFFFF, riid, lcid, flags, params, result, excepinfo, argErr);
}
