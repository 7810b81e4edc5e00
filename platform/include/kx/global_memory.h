// Global memory blocks: the allocations that streams on memory and the HTTP layer's proxy texts
// hand between callers.
//
// A fixed block (GMEM_FIXED) is its own address; a moveable block (GMEM_MOVEABLE) is a handle
// whose address GlobalLock gives. The layer keeps every live block in one process-wide table, so
// a handle that is no live block (freed twice, made up, a resource) is refused with
// ERROR_INVALID_HANDLE instead of touching memory. All calls may be made from any thread.
#pragma once

#include "kx/types.h"

typedef HANDLE HGLOBAL;
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif

// A block of `bytes` bytes (zeroed with GMEM_ZEROINIT); null with ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null on success, as documented; the handle itself when it is no live block.
HGLOBAL GlobalFree(HGLOBAL memory);
// The block's address (for a fixed block the handle itself); a moveable block counts its locks.
LPVOID GlobalLock(HGLOBAL memory);
// TRUE while the block stays locked; FALSE with NO_ERROR when the last lock went.
BOOL GlobalUnlock(HGLOBAL memory);
// The block's size in bytes; 0 with ERROR_INVALID_HANDLE for a handle that is no live block.
SIZE_T GlobalSize(HGLOBAL memory);
// Resizes a block keeping its first bytes (new bytes zeroed with GMEM_ZEROINIT). A moveable block
// keeps its handle; a fixed block may move only when GMEM_MOVEABLE is given (else it fails with
// ERROR_NOT_ENOUGH_MEMORY when it would have to), and a locked block does not grow. Returns the (possibly new) handle, or null.
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
