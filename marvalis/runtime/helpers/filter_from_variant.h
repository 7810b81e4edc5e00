// A filter argument passed as a VARIANT.
#pragma once

#include "kx/oaidl.h"

namespace Global {

// The filter's IDispatch (one reference for the caller) when value holds an object with
// IKxFilter2: VT_DISPATCH, by reference, or inside a VARIANT passed by reference. E_INVALIDARG
// for any other value or object (a null one too); E_POINTER for a null result; a failure raised
// while looking gives MakeKxError(KxOLE_UNEXPECTED).
[[nodiscard]] HRESULT FilterFromVariant(const VARIANT& value, IDispatch** result);

}  // namespace Global
