// The schedule of an exchange's attempts: how long the worker pauses before it tries again, and
// how many attempts without progress it makes before the call is given up.
#pragma once

#include "kx/types.h"

// Attempts that bring no answer and no progress end the call after this many (the server's
// progress and retry packets start the count again).
inline constexpr int kMaxExchangeAttempts = 10;
// The pause after a final packet that announced progress ("HasProgress") before polling.
inline constexpr DWORD kProgressPollPauseMilliseconds = 10000;
// A progress poll answered "HasProgress=N" is asked again while fewer attempts than this were made.
inline constexpr int kNoProgressRepolls = 3;

// The pause before attempt `attempt` (0 is the first attempt, which does not wait): 1000 ms for
// the first retry, 2000 for the second, 3000 for the third and fourth, 5000 for the fifth and
// sixth, 10000 from the seventh on.
DWORD RetryDelayMilliseconds(int attempt);
