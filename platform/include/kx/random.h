// The process-wide pseudo-random generator (the run-time library's rand of the designed platform,
// shared by every module of the process). Thread-safe: concurrent callers each get a value of the
// one sequence. Seeded from the operating system's random source on first use, so two processes
// do not hand out the same values; not suitable for keys.
#pragma once

#include <cstdint>

// The next value of the sequence, all 32 bits random.
uint32_t KxRandom();
// Restarts the sequence from `seed`: the same seed gives the same values again (for tests).
void KxSeedRandom(uint64_t seed);
