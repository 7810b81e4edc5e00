// The library's ordered start and end steps, which ModuleStart and ModuleEnd run (the end steps in
// reverse) under the module lock.
#include <iterator>
#include <mutex>

#include "frame/module_state.h"
#include "lookups/session_objects.h"

namespace {

const ModuleStep kSteps[] = {
    {"module state", StartModuleState, EndModuleState},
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
