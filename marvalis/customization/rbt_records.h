// The record steps the risk-based testing settings share: a nested record that must be there, the
// settings' "invalid parameter" failures with their module texts, and numbers as the C library
// reads them.
#pragma once

#include "kx/windows.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// A number that has not been loaded.
inline constexpr LONG kRBTUnset = -666666;

// Opens the record held by the item `name` of `outer` in `nested` and reads it. Throws
// CGenException 5000 "Frec is missing a must attribute <name>" when the item holds no record.
void OpenRequiredRecord(const CFRec& outer, const WCHAR* name, CFRec& nested);
// Throws CGenException 5100 (KxOLE_INVALID_PARAM) with the module string `textId`.
[[noreturn]] void ThrowRBTInvalidParam(UINT textId);
// The decimal number at the start of the text: leading blanks and a sign allowed, reading stops at
// the first other character, no digits (or no text) give 0.
LONG RBTNumber(const WCHAR* text);

}  // namespace Global
