// XExtensibleDualImpl: the single IDispatch of an extensible class. Its own dual interfaces are
// registered while the object is built (XMultiDualImpl); the extension objects aggregated into it
// later register their IDispatch here, so late-bound callers reach their members too.
//
// The registration is guarded (names may be resolved on other threads while an extension is
// added) and keeps the aggregated object alive: an aggregated object's IDispatch hands its
// AddRef to the outer object, so the entry holds the aggregated object's own unknown instead.
// A name is looked up among the object's own interfaces first, then in the extensions in their
// order; an extension's DISPID carries 0x4000 plus its index in its high 16 bits.
#pragma once

#include <shared_mutex>
#include <vector>

#include "kx/com/comptr.h"
#include "runtime/com/x_multi_dual_impl.h"

class XExtensibleDualImpl : public XMultiDualImpl {
 public:
  // dispatch: the aggregated object's IDispatch (not counted); keeper: its own unknown (counted).
  void AddExtensionInterface(IDispatch* dispatch, IUnknown* keeper);
  size_t ExtensionInterfaceCount() const;

  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override;
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* argErr) override;

 private:
  static constexpr DISPID kFirstExtension = 0x4000;
  struct Entry {
    IDispatch* dispatch;
    CComPtr<IUnknown> keeper;
  };
  IDispatch* ExtensionAt(size_t index) const;

  mutable std::shared_mutex lock_;
  std::vector<Entry> extensions_;
};
