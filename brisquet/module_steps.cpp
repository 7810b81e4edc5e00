// The library's ordered start and end steps, which ModuleStart and ModuleEnd run (the end steps in
// reverse) under the module lock.
#include <iterator>
#include <mutex>

#include "frame/module_state.h"
#include "kx/com/activation.h"
#include "lookups/session_objects.h"

namespace {

// Whether the start's CoInitialize succeeded (S_FALSE too: the thread had it already).
bool& ModuleComInitialized() {
  static bool initialized = false;
  return initialized;
}

void StartModuleCom() { ModuleComInitialized() = SUCCEEDED(CoInitialize(nullptr)); }

// Every object the library holds is released before COM ends for the thread.
void EndModuleCom() {
  ReleaseModuleObjects();
  if (ModuleComInitialized()) CoUninitialize();
  ModuleComInitialized() = false;
}

const ModuleStep kSteps[] = {
    {"module state", StartModuleState, EndModuleState},
    {"COM", StartModuleCom, EndModuleCom},
    {"session objects", StartSessionObjects, EndSessionObjects},
};

}  // namespace

void ModuleStart() {
  std::lock_guard<std::recursive_mutex> guard(ModuleLock());
  for (const ModuleStep& step : kSteps) {
    if (step.start) step.start();
  }
}

void ModuleEnd() {
  std::lock_guard<std::recursive_mutex> guard(ModuleLock());
  for (auto step = std::rbegin(kSteps); step != std::rend(kSteps); ++step) {
    if (step->end) step->end();
  }
}
