// The IUnknown of an object that lives as long as the process (a static or a never-freed one) and
// answers for one interface beside IUnknown: its reference count does not govern its life.
#pragma once

#include "kx/unknwn.h"

template <class Interface>
class KxProcessLifetime : public Interface {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != KxIidOf<Interface>()) return E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};
