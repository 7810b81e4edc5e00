// BSTR: a counted UTF-16 string. The characters are preceded by a 4-byte byte length and followed
// by a terminator, so a BSTR is also a zero-terminated string; embedded NULs are allowed. A null
// BSTR is the empty string everywhere.
#pragma once

#include "kx/types.h"

BSTR SysAllocString(const OLECHAR* text);  // null text gives null
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // null text: zero-filled characters
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length);     // length in bytes; null bytes: zero-filled
INT SysReAllocString(BSTR* target, const OLECHAR* text);   // TRUE/FALSE; the old string is freed
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);      // characters
UINT SysStringByteLen(BSTR text);  // bytes
