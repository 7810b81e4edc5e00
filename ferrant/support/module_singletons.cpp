/*
 * Keeps a locked list of clean-up functions, filled while the module runs and run once in reverse
 * at unload.
 */
#include "support/module_singletons.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Registry {
  std::mutex lock;
  std::vector<std::function<void()>> cleanups;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void PrepareModuleSingletons() { TheRegistry(); }

void OnModuleUnload(std::function<void()> cleanup) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.cleanups.push_back(std::move(cleanup));
}

void RunModuleSingletonCleanups() {
  Registry& registry = TheRegistry();
  // The list is swapped out so that clean-ups run without the lock; one that calls OnModuleUnload
  // does not deadlock.
  std::vector<std::function<void()>> cleanups;
  {
    std::lock_guard<std::mutex> hold(registry.lock);
    cleanups.swap(registry.cleanups);
  }
  for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) (*it)();
}
