// The out-parameter helpers of property getters: E_POINTER for a null out, else the value stored
// and S_OK. (The older CopyBstrOut(text, out) in runtime/strings/cbstr.h takes its arguments the
// other way round.)
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// A new BSTR copy of the whole text (embedded NULs too); an empty text gives a null BSTR.
// E_OUTOFMEMORY, with *out null, when the copy cannot be made.
[[nodiscard]] HRESULT CopyBstrOut(BSTR* out, const CBstr& text);
[[nodiscard]] HRESULT CopyLongOut(LONG* out, LONG value);
[[nodiscard]] HRESULT CopyBoolOut(VARIANT_BOOL* out, VARIANT_BOOL value);

}  // namespace Global
