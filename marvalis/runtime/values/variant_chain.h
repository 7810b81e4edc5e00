// Following the by-reference VARIANT wrappers around an argument: a VARIANT of type
// VT_BYREF|VT_VARIANT points to another VARIANT, which may be one again.
#pragma once

#include "kx/oaidl.h"

namespace Global {

// The VARIANT that `value` stands for once every by-reference VARIANT wrapper (with a non-null
// pointer) is followed; `value` itself when it is none. A non-owning view into the caller's
// VARIANT (or what it points to): the caller must not clear it, and one that keeps the value takes
// a VariantCopy. Other by-reference types (VT_BYREF|VT_I4, ...) are returned unchanged.
inline const VARIANT& CopyVariantChain(const VARIANT& value) {
  const VARIANT* current = &value;
  while (current->vt == (VT_BYREF | VT_VARIANT) && current->pvarVal) current = current->pvarVal;
  return *current;
}

}  // namespace Global
