// Objects made once for the whole transport library (the process's cookie store, certificate
// callbacks, proxy getter, ...). They are never freed while the library runs: a transport thread
// may still use one. When the library is unloaded with none of its objects alive, no thread of it
// is left, so the module frees them then (RunModuleSingletonCleanups); at process exit with
// objects still alive they are left as they are.
#pragma once

#include <functional>

// Makes the registry; the module calls it before anything else at load, so that the registry
// outlives the module's own unload step.
void PrepareModuleSingletons();

// Registers how to free one such object; called once by the code that makes it.
void OnModuleUnload(std::function<void()> cleanup);

// Runs the registered clean-ups, last registered first, and forgets them.
void RunModuleSingletonCleanups();
