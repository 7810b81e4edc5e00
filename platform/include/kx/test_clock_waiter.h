// One wait on the test clock (kx/clock.h), picked out of the process's others by its time-out:
// what a test needs to move the clock only once that wait is parked, and to see that an advance
// short of its deadline has left it waiting. Production code has no use for it.
#pragma once

#include "kx/types.h"

// Blocks (in real time, at most real_timeout_ms) until a thread is parked on the test clock in a
// wait begun with a time-out of timeout_ms and has compared its deadline with the clock since the
// clock last moved. Called again after an advance short of that deadline, it returns only once
// the wait has seen the advance and kept waiting (false if the wait ended instead).
bool KxWaitForTestClockWaiter(DWORD timeout_ms, DWORD real_timeout_ms);
