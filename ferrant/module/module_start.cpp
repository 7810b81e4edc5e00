// The transport library's start-up and unload: its logger is made when the library is loaded
// (so every later step can trace), then the registration side of its classes. At unload with none
// of its objects alive (so none of its threads), the logger and the library-wide objects are
// freed; otherwise they are left alone.
#include "kx/com/module_lock.h"
#include "module/class_factories.h"
#include "support/logger.h"
#include "support/module_singletons.h"

namespace {

struct ModuleLifetime {
  ModuleLifetime() {
    PrepareModuleSingletons();
    InitDebugLog();
    ModuleClassFactories();
  }
  ~ModuleLifetime() {
    if (KxModuleLockCount() != 0) return;
    RunModuleSingletonCleanups();
    ShutdownDebugLog();
  }
  ModuleLifetime(const ModuleLifetime&) = delete;
  ModuleLifetime& operator=(const ModuleLifetime&) = delete;
};

const ModuleLifetime lifetime;

}  // namespace
