// A class factory that makes T only aggregated (under the caller's outer object), as the classes
// of client extension objects are made: no outer object gives CLASS_E_NOAGGREGATION.
#pragma once

#include "kx/com/iclassfactory.h"
#include "kx/com/object.h"
#include "support/fake_object.h"

namespace kxtest {

template <class T>
class AggregatingClassFactory : public FakeRoot, public IClassFactory {
 public:
  BEGIN_COM_MAP(AggregatingClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (!outer) return CLASS_E_NOAGGREGATION;
    CComAggObject<T>* made = nullptr;
    HRESULT hr = CComAggObject<T>::CreateInstance(outer, &made);
    if (FAILED(hr)) return hr;
    made->AddRef();
    hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace kxtest
