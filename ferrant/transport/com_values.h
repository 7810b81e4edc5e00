// Conversions between the COM values of the transport's members and its own texts and numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/com/comvariant.h"
#include "kx/oaidl.h"

// The text of a BSTR (a null BSTR is the empty text).
std::u16string BstrText(BSTR text);
// A new BSTR of the text; raises std::bad_alloc when none can be made.
BSTR NewBstr(std::u16string_view text);
// An answer value as text or number (VT_EMPTY: nothing was read, empty or 0). A value that does
// not convert raises EOleSysError (E_UNEXPECTED) with the invalid-data message.
std::u16string OutText(const CComVariant& value);
int64_t OutNumber(const CComVariant& value);
