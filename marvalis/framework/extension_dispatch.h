// CExtensionDispatch: the late entries of an extensible entity or factory (XLateDispatchEntries):
// the extension objects aggregated into it after it was built register their IDispatch here, so
// late-bound callers reach their members after the object's own.
//
// The registration is guarded (names may be resolved on other threads while an extension is
// added) and keeps the aggregated object alive: an aggregated object's IDispatch hands its
// AddRef to the outer object, so the entry holds the aggregated object's own unknown instead.
// A name is looked up in the extensions in their order; an extension's DISPID carries
// kFirstLateEntry plus its index in its high 16 bits.
#pragma once

#include <shared_mutex>
#include <vector>

#include "kx/com/comptr.h"
#include "runtime/com/x_multi_dual_impl.h"

class CExtensionDispatch : public XLateDispatchEntries {
 public:
  CExtensionDispatch() = default;
  CExtensionDispatch(const CExtensionDispatch&) = delete;
  CExtensionDispatch& operator=(const CExtensionDispatch&) = delete;

  // dispatch: the aggregated object's IDispatch (not counted); keeper: its own unknown (counted).
  void AddExtensionInterface(IDispatch* dispatch, IUnknown* keeper);
  size_t ExtensionInterfaceCount() const;

  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override;
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* argErr) override;

 private:
  struct Entry {
    IDispatch* dispatch;
    CComPtr<IUnknown> keeper;
  };
  IDispatch* ExtensionAt(size_t index) const;

  mutable std::shared_mutex lock_;
  std::vector<Entry> extensions_;
};
