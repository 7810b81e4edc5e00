// The global-memory calls through which callers free strings that the HTTP layer hands out
// (WinHttpGetIEProxyConfigForCurrentUser). On this platform they are the local-memory calls.
#pragma once

#include "kx/types.h"

typedef HANDLE HGLOBAL;
#define GMEM_FIXED 0x0000u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success
