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

// The order of two texts: VARCMP_LT, VARCMP_EQ or VARCMP_GT. The comparison is the locale's
// (lstrcmpW), case-sensitive unless flags hold NORM_IGNORECASE; the locale argument is accepted
// for the one emulated locale. A null BSTR is the empty text.
#ifndef VARCMP_LT
#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3
#endif
#ifndef NORM_IGNORECASE
#define NORM_IGNORECASE 0x00000001u
#endif
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID locale, ULONG flags);
