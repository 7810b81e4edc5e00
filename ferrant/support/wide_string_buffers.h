// Wide-string helpers of the transport: UTF-8 conversion and the size-prefixed character buffers
// that the log and older callers pass around.
#pragma once

#include <string>
#include <string_view>

#include "kx/types.h"

// The UTF-8 form of a UTF-16 text.
std::string WideToUTF8(std::u16string_view text);

// A zero-filled buffer for n wide characters (a terminating zero counts among them). The size of
// the whole block in bytes, n * 2 + 4, is stored in the four bytes in front of the returned address.
// Returns nullptr when that size does not fit in 32 bits or memory is short. Free it with
// StrDisposeW only.
WCHAR* StrAllocW(DWORD n);
// Frees a buffer of StrAllocW; nothing for nullptr.
void StrDisposeW(WCHAR* buffer);

// Copies source up to its terminating zero, at most n characters, and always terminates the
// destination (which must hold n + 1 characters). A null source gives an empty destination.
WCHAR* WStrLCopy(WCHAR* destination, const WCHAR* source, DWORD n);
