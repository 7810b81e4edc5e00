// What every test program's main runs: GoogleTest with a fresh platform root per test (a new
// temporary folder, removed afterwards), so registry hives, drive C: and the emulated environment
// never leak from one test into another; a test clock left installed is removed. A watchdog prints
// every thread's stack before CTest's time limit ends a stuck program.
#pragma once

#include <functional>

namespace kx::test {

// InitGoogleTest, then `prepare` (when given: what the program needs once, before any test), then
// every test. Returns the program's exit code.
int RunAllTests(int argc, char** argv, const std::function<void()>& prepare = {});

}  // namespace kx::test
