/*
 * Serves global allocations from the local ones, passing on only the zero-fill flag.
 */
#include "kx/net/global_memory.h"

#include "kx/lasterror.h"

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return LocalAlloc(flags & GMEM_ZEROINIT ? LPTR : LMEM_FIXED, bytes); }

HGLOBAL GlobalFree(HGLOBAL memory) { return LocalFree(memory); }
