// Classes the platform itself serves to CoGetClassObject (the Global Interface Table).
#pragma once

#include "kx/com/com_base.h"

namespace kx_com_detail {
// S_FALSE when clsid is not a built-in class.
HRESULT BuiltInClassObject(REFCLSID clsid, REFIID iid, void** out);
}  // namespace kx_com_detail
