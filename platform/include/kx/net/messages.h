// The English texts of the HTTP layer's error codes (12001 ... 12186), as the designed
// platform's HTTP module holds them in its message table, each ending in "\r\n".
#pragma once

#include <string>

#include "kx/types.h"

// Empty for a code that is not one of the layer's.
std::u16string KxWinHttpErrorMessage(DWORD code);
