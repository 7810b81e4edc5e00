// The map from the module's own error codes to their message texts.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {
// The text of a code, from the module's string table; a code without a text of its own gives
// "Unexpected Error : error code has no string attached".
CBstr KxErrorText(LONG code);
}  // namespace Global
