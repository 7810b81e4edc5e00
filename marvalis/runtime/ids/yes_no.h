// The server's boolean texts "Y" and "N".
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

// True when the text is "Y" in either case; "Yes" is not.
bool IsYes(const WCHAR* text);
// VARIANT_TRUE when IsYes, else VARIANT_FALSE.
VARIANT_BOOL YesToVariantBool(const WCHAR* text);
// "Y" for any non-zero flag, "N" for 0.
CBstr BoolToYesNo(VARIANT_BOOL flag);
