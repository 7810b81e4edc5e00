// The test main's watchdog: shortly before CTest would end a test program for its time limit, it
// prints every thread's stack and ends the program with a failure, so that a hang can be
// diagnosed. CTest hands the limit over in KX_TEST_TIME_LIMIT (seconds; tests/cmake/add_suites.cmake).
#pragma once

#include <string>

namespace kx::test {

// Starts the watchdog when KX_TEST_TIME_LIMIT names a limit; StopTimeLimitWatchdog ends it.
void StartTimeLimitWatchdog();
void StopTimeLimitWatchdog();

// The test that runs now, named in the watchdog's report.
void SetRunningTest(const std::string& name);

}  // namespace kx::test
