// Module handles: a module is named by its load base address, the one dladdr reports.
#include <dlfcn.h>
#include <link.h>

#include "kx/module_self.h"

namespace {

// The main program's base: the start of its lowest loaded segment, as dladdr would report it.
int FirstObject(struct dl_phdr_info* info, size_t, void* data) {
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) lowest = info->dlpi_phdr[i].p_vaddr;
  if (lowest == UINTPTR_MAX) return 0;
  uintptr_t page_mask = ~static_cast<uintptr_t>(0xFFF);
  *static_cast<uintptr_t*>(data) = (info->dlpi_addr + lowest) & page_mask;
  return 1;  // the first object is the main program
}

}  // namespace

extern "C" HMODULE KxModuleOf(const void* address) {
  if (!address) {
    static const uintptr_t main_program = [] {
      uintptr_t base = 0;
      dl_iterate_phdr(FirstObject, &base);
      return base;
    }();
    return reinterpret_cast<HMODULE>(main_program);
  }
  Dl_info info{};
  if (!dladdr(address, &info)) return nullptr;
  return info.dli_fbase;
}
