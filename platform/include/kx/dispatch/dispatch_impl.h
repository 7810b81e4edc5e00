// IDispatchImpl<I>: late binding for a dual interface I from its generated dispatch table. The
// class that derives from it implements I's members and IUnknown (see kx/com/ for the object
// templates). The same part serves every base interface of I. The trailing parameters name
// the interface and its type library as the original templates did; they are not needed here.
#pragma once

#include "kx/dispatch/table_dispatch.h"

template <class I, const IID* piid = nullptr, const GUID* plibid = nullptr, WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public I {
 public:
  typedef I DispatchInterface;

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  // No type information objects exist: descriptions are compiled into dispatch tables.
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return KxGetIDsOfNamesFromTable(KxDispTableOf<I>(), names, count, dispids);
  }
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* argErr) override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return KxInvokeFromTable(KxDispTableOf<I>(), static_cast<I*>(this), dispid, flags, params, result,
                             excepinfo, argErr, lcid);
  }
};
