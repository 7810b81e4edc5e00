// Facts about VARTYPEs shared by the VARIANT and SAFEARRAY code.
#pragma once

#include "kx/variant.h"

namespace kx_variant {

bool IsScalarType(VARTYPE base);  // a non-empty, non-null type a VARIANT holds by value
bool IsValidType(VARTYPE vt);     // a type a VARIANT may carry (with its modifiers)

// Size of the value of a scalar type; arrays and VARIANT elements use their own sizes.
inline size_t ValueSize(VARTYPE base) {
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

}  // namespace kx_variant
