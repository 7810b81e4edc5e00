// Lists, arrays and VARIANTs turned into texts and numbers.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The texts of a list's items (1 to Count) joined by ";": an entity contributes its ID, another
// item its value as text, an empty or unconvertible item an empty text. A null pointer or an
// object that is no list gives an empty text.
CBstr ListToText(IUnknown* list);

// Appends the elements of a one-dimensional array of VARIANTs (lower to upper bound), each a
// VT_I2 or VT_I4 written in decimal, separated by ","; another element type stops with
// E_INVALIDARG (what was appended stays). Errors of the array calls are returned.
HRESULT ArrayToText(CBstr& result, SAFEARRAY* array);

// The array of VARIANTs that a VARIANT holds (VT_ARRAY | VT_VARIANT), by value or by reference,
// also through a VARIANT that refers to such a VARIANT. The array stays the VARIANT's. E_INVALIDARG
// for an empty, null or other VARIANT; E_POINTER for a null output.
HRESULT ArrayFromVariant(const VARIANT& value, SAFEARRAY** array);

// The number in a VARIANT: an entity's ID when that is a VT_I4, else the value converted to
// VT_I4; -1 when neither works.
LONG VariantToLong(const VARIANT& value);

}  // namespace Global
