// A minimal IDispatch whose reference count tests can watch; its value property is `value`.
#pragma once

#include "idlgen/not_implemented.h"
#include "kx/bstr.h"
#include "kx/oaidl.h"

// Release only decrements the count and never deletes, so a test can keep the object on the stack
// and still read references after others have let go. Invoke answers only a property get of
// DISPID_VALUE while has_value is set; otherwise it fails without touching result.
class CountedObject : public KxNotImplemented<IDispatch> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !has_value) return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = value;
    return S_OK;
  }

  ULONG references = 1;  // the test's own reference
  // While this is false, Invoke reports DISP_E_MEMBERNOTFOUND even for DISPID_VALUE.
  bool has_value = false;
  LONG value = 0;
};
