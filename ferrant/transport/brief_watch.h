// Watching briefly before sleeping. A thread that expects another to finish something within
// moments checks for it in a tight loop for a bounded time before it blocks: what happens within
// that time is taken without a sleep and a wake-up, which on a loaded or virtual machine cost
// tens of microseconds each, more than a short call over loopback costs. It only helps where
// another processor can run the awaited thread meanwhile; elsewhere it returns at once.
//
//   KxWatchBriefly([&] { return worker->Finished(); }, std::chrono::microseconds(500));
//   ... then block on the worker's events as before ...
#pragma once

#include <chrono>
#include <functional>

// Calls `happened` until it returns true (then true) or the limit passes (then false). False at
// once when the process may run on one processor only.
bool KxWatchBriefly(const std::function<bool()>& happened, std::chrono::microseconds limit);
// Whether the process may run on more than one processor (asked of the system once).
bool KxWatchingHelps();
// The processors the process may run on: its affinity (as `taskset` sets it), else the machine's
// count.
int KxProcessorsAllowed();
