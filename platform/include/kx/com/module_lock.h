// The lock count of the calling module (shared library or program). Every live COM object of a
// module holds one lock; a class factory's LockServer(TRUE) holds one too. The counts are hidden
// per module, so DllCanUnloadNow of one library never sees another library's objects.
#pragma once

#include "kx/com/com_base.h"

namespace kx_com_detail {
struct ModuleCounts {
  LONG locks = 0;
  LONG objects = 0;  // live wrapper objects, cached ones included (for tests and diagnostics)
};
KX_COM_LOCAL inline ModuleCounts module_counts;
}  // namespace kx_com_detail

KX_COM_LOCAL inline LONG KxModuleLock() {
  return __atomic_add_fetch(&kx_com_detail::module_counts.locks, 1, __ATOMIC_SEQ_CST);
}
KX_COM_LOCAL inline LONG KxModuleUnlock() {
  return __atomic_sub_fetch(&kx_com_detail::module_counts.locks, 1, __ATOMIC_SEQ_CST);
}
KX_COM_LOCAL inline LONG KxModuleLockCount() {
  return __atomic_load_n(&kx_com_detail::module_counts.locks, __ATOMIC_SEQ_CST);
}

// Number of wrapper objects of this module alive now (constructed and not yet destroyed).
KX_COM_LOCAL inline LONG KxLiveObjectCount() {
  return __atomic_load_n(&kx_com_detail::module_counts.objects, __ATOMIC_SEQ_CST);
}
namespace kx_com_detail {
KX_COM_LOCAL inline void ObjectConstructed() {
  __atomic_add_fetch(&module_counts.objects, 1, __ATOMIC_SEQ_CST);
}
KX_COM_LOCAL inline void ObjectDestroyed() {
  __atomic_sub_fetch(&module_counts.objects, 1, __ATOMIC_SEQ_CST);
}
}  // namespace kx_com_detail
