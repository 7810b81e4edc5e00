// Field-name list texts as extension handlers exchange them: names joined with ";".
#pragma once

#include <cstdint>

#include "runtime/strings/cbstr.h"

// The pieces between ";" in order: empty pieces are kept, a trailing empty piece is dropped
// ("A;;B;" gives A, "" and B; "" gives no name).
CBstrList SplitFieldNames(const CBstr& text);
// The names joined with ";".
CBstr JoinFieldNames(const CBstrList& names);

// A whole decimal number, optionally signed, that fits 32 bits; false for anything else.
bool ReadWholeNumber(const CBstr& text, LONG& value);

// `value` cleared and set to a new BSTR copy of `text`.
void SetVariantText(VARIANT& value, const CBstr& text);
