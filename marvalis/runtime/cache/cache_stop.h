// How a long cache operation learns that it should end early: asked between files, so that
// releasing the manager never has to wait for a whole sweep (and never kills one).
#pragma once

#include <functional>

#include "kx/thread.h"

using CacheStopCheck = std::function<bool()>;

// The calling thread's cooperative stop request (false outside threads made by CreateThread).
inline bool CacheThreadStopRequested() { return KxThreadStopRequested(); }
