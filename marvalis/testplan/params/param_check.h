// The check of a parameter name or value given by a caller: at most 250 characters, and none of
// the markers or of the characters that would break a parameter text.
#pragma once

#include "kx/windows.h"

namespace Global {

// S_OK, or error 87 (0x80040057, published as the calling thread's error) with "Parameter length
// is too long." or the text that lists the forbidden characters. A null text is the empty text.
HRESULT CheckParamText(const WCHAR* text);

}  // namespace Global
