/*
 * Keeps one current engine maker in an atomic pointer, so swapping it and making an engine need no
 * lock.
 */
#include "runtime/params/param_engine.h"

#include <atomic>

namespace {

std::atomic<ParamEngineFactory> g_factory{nullptr};

}  // namespace

namespace Global {

ParamEngineFactory SetParamEngineFactory(ParamEngineFactory factory) { return g_factory.exchange(factory); }

std::unique_ptr<IParamEngine> MakeParamEngine() {
  // Loaded once, so the null test and the call see the same pointer.
  const ParamEngineFactory factory = g_factory.load();
  return factory ? factory() : nullptr;
}

}  // namespace Global
