// Every thread's stack, for a test that is stuck: the test main's time-limit watchdog and a bounded
// wait for a worker that does not finish print them before the program ends with a failure.
#pragma once

#include <string>

namespace kx::test {

// Finds gdb, which prints the stacks; called by the test main before any test starts a thread.
void PrepareThreadStacks();

// Prints the stack of every thread of this process to standard error: through gdb when it is
// installed, else each thread prints its own from a signal handler (a thread that does not answer
// within a second is named as such).
void PrintEveryThreadStack();

// Prints why the program cannot go on, every thread's stack, and ends the program with a failure
// (exit status 1) without running destructors or exit handlers, which a stuck thread could block.
[[noreturn]] void FailStuck(const std::string& why);

}  // namespace kx::test
