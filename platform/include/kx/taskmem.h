// Task memory: the allocator for memory that one module hands to another to free.
#pragma once

#include "kx/types.h"

LPVOID CoTaskMemAlloc(SIZE_T bytes);
LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes);
void CoTaskMemFree(LPVOID memory);
