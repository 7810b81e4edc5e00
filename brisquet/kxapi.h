// The flat client API of libbrisquet.so: every export by family. Results: 0 success, 1 nothing to
// work on (no connection object), 2 failure with the reason in the last error text, which the next
// KxAPI_GetLastErrorString or KxAPI_GetStackErrorString hands out once; a few exports return
// further codes. Texts in and out are UTF-8 (the platform's ANSI code page); a null text argument
// reads as the empty text. Text results go into caller buffers of 1024 bytes (at most 1022 bytes
// and the terminator), of 256 bytes (254 and the terminator) or of a size passed by reference; a
// cut never splits a UTF-8 sequence.
#pragma once

#include <stdint.h>

#include "kx/variant.h"

// The library's file name, where a host loads it by name.
#define KXAPI_LIBRARY_FILE "libbrisquet.so"

#define KXAPI extern "C" __attribute__((visibility("default")))

// Frame and error texts.
KXAPI int32_t KxAPI_GetLastErrorString(char* buffer);   // 1024 bytes
KXAPI int32_t KxAPI_GetStackErrorString(char* buffer);  // 1024 bytes
// The connection object's version number: -1 before any, 600 in old-server mode.
KXAPI int32_t GetKxVersion();
