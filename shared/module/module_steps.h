// The start and end steps of a module's shared units, run in one fixed order and ended in reverse:
// a table of named steps over a state that holds a mutex and a started flag. Starting twice, or
// ending without a start, does nothing; after an end, a start runs every step again.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

template <class State>
struct ModuleStep {
  const char16_t* name;
  void (*start)(State&);
  void (*end)(State&);
};

// A step with nothing to do at one of its ends.
template <class State>
void NoModuleStep(State&) {}

template <class State, size_t N>
void StartModuleSteps(const ModuleStep<State> (&steps)[N], State& state) {
  std::lock_guard lock(state.mutex);
  if (state.started) return;
  for (const ModuleStep<State>& step : steps) step.start(state);
  state.started = true;
}

template <class State, size_t N>
void EndModuleSteps(const ModuleStep<State> (&steps)[N], State& state) {
  std::lock_guard lock(state.mutex);
  if (!state.started) return;
  for (size_t i = N; i-- > 0;) steps[i].end(state);
  state.started = false;
}

template <class State, size_t N>
std::vector<std::u16string> ModuleStepNames(const ModuleStep<State> (&steps)[N]) {
  std::vector<std::u16string> names;
  for (const ModuleStep<State>& step : steps) names.push_back(step.name);
  return names;
}
