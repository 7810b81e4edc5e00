/*
 * Keeps the single FlatApiState in a function-local static slot. StartModuleState replaces it,
 * FlatApi makes one on demand, and EndModuleState takes it out and destroys it after releasing its
 * objects.
 */
#include "frame/module_state.h"

#include <memory>

#include "kx/variant.h"

namespace {

std::unique_ptr<FlatApiState>& StateSlot() {
  static std::unique_ptr<FlatApiState> state;
  return state;
}

}  // namespace

void StartModuleState() { StateSlot() = std::make_unique<FlatApiState>(); }

namespace {

void ReleaseObjectsOf(FlatApiState& state) noexcept {
  // The threaded transfers stop first: they use the connection.
  if (state.stopConnectThread) {
    // Moved out and emptied before the call, so a nested release does not run the hook twice.
    std::function<void()> stop = std::move(state.stopConnectThread);
    state.stopConnectThread = nullptr;
    try {
      stop();
    } catch (...) {
    }
  }
  VariantClear(&state.listCursor);
  VariantClear(&state.newBugForm);
  VariantClear(&state.connection);
  VariantClear(&state.secondConnection);
  VariantClear(&state.contextConnection);
}

}  // namespace

void ReleaseModuleObjects() noexcept {
  if (StateSlot()) ReleaseObjectsOf(*StateSlot());
}

void EndModuleState() {
  // Emptying the slot first makes a second call return at once.
  std::unique_ptr<FlatApiState> state = std::move(StateSlot());
  if (!state) return;
  state->password.Clear();
  // The objects held are released here, while the libraries they come from are still loaded.
  ReleaseObjectsOf(*state);
}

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
  // The pointer is borrowed: no reference is added for the caller.
  return connection.vt == VT_DISPATCH ? connection.pdispVal : nullptr;
}
