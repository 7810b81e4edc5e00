// Byte arrays as the project API's certificate keys travel: VT_ARRAY | VT_UI1 variants.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/oaidl.h"

// The bytes of a one-dimensional byte array (also by reference); VT_EMPTY and VT_NULL give none.
// Raises EOleSysError (DISP_E_TYPEMISMATCH) for a value of another type.
std::vector<uint8_t> BytesFromVariant(const VARIANT& value);
// The bytes as a new VT_ARRAY | VT_UI1 variant in *out (overwritten, not cleared). Raises
// EOleSysError when the array cannot be made.
void BytesToVariant(const std::vector<uint8_t>& bytes, VARIANT* out);
