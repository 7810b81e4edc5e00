// A one-dimensional array of VARIANTs (lower bound 0) made from copies of the given elements.
#pragma once

#include <cstddef>

#include "kx/comutil.h"
#include "kx/oaidl.h"

namespace Global {

// `out` becomes VT_ARRAY | VT_VARIANT over copies of `count` elements; the caller owns it and
// `out` is overwritten, not cleared. E_OUTOFMEMORY or the copy's error leaves `out` untouched.
[[nodiscard]] HRESULT MakeVariantVector(const _variant_t* elements, size_t count, VARIANT& out);

}  // namespace Global
