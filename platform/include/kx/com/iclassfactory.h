// IClassFactory: the object a module hands out per class id to create its instances.
#pragma once

#include "kx/com/com_base.h"

inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
struct IClassFactory : public IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
KX_DECLARE_IID(IClassFactory, IID_IClassFactory);
