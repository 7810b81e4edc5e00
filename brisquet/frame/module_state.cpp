#include "frame/module_state.h"

#include <iterator>
#include <memory>

#include "kx/variant.h"

namespace {

std::unique_ptr<FlatApiState>& StateSlot() {
  static std::unique_ptr<FlatApiState> state;
  return state;
}

void StartState() { StateSlot() = std::make_unique<FlatApiState>(); }

void EndState() {
  std::unique_ptr<FlatApiState> state = std::move(StateSlot());
  if (!state) return;
  state->password.Clear();
  // The objects held are released here, while the libraries they come from are still loaded.
  VariantClear(&state->listCursor);
  VariantClear(&state->secondConnection);
  VariantClear(&state->connection);
}

// The current run, the client-path list, the tests cache and the folder mappings.
void StartSession() {
  FlatApiState& state = FlatApi();
  state.currentRun = std::make_unique<Tcurr_run>();
  state.testClientPaths = std::make_unique<StringList>();
  state.testsCache = std::make_unique<TThreadStrList>();
  state.pathResolution = std::make_unique<CPathResolution>();
}

void EndSession() {
  std::unique_ptr<FlatApiState>& state = StateSlot();
  if (!state) return;
  // Freeing the current run posts its held steps.
  state->currentRun.reset();
  state->testClientPaths.reset();
  state->testsCache.reset();
  state->pathResolution.reset();
}

// The steps in start order; ModuleEnd runs them backwards.
const ModuleStep kSteps[] = {
    {"module state", StartState, EndState},
    {"session objects", StartSession, EndSession},
};

}  // namespace

FlatApiState& FlatApi() {
  std::unique_ptr<FlatApiState>& state = StateSlot();
  if (!state) state = std::make_unique<FlatApiState>();
  return *state;
}

std::recursive_mutex& ModuleLock() {
  static std::recursive_mutex lock;
  return lock;
}

IDispatch* CurrentConnection() {
  const _variant_t& connection = FlatApi().connection;
  return connection.vt == VT_DISPATCH ? connection.pdispVal : nullptr;
}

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
