// The handle of a loaded module is its load base address (dladdr's dli_fbase); the main
// program has one too. KxThisModule() names the module the calling code is linked into:
// both it and its marker are hidden, so every shared library gets its own copy.
#pragma once

#include "kx/types.h"

extern "C" HMODULE KxModuleOf(const void* address);

namespace kx_module_detail {
__attribute__((visibility("hidden"))) inline const char module_marker = 0;
}

__attribute__((visibility("hidden"))) inline HMODULE KxThisModule() {
  return KxModuleOf(&kx_module_detail::module_marker);
}
