// The watchdog waits in real time (not the platform clock, which tests replace) on a condition
// that the end of the program signals.
#include "support/time_limit_watchdog.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/thread_stacks.h"

namespace kx::test {
namespace {

// Made once and never destroyed: a program that ends through std::exit (a death test's child, a
// test of the exit path) runs the static destructors with the watchdog still waiting, and a
// joinable std::thread destroyed there would end the program with std::terminate.
struct State {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::string running = "(before the first test)";
  std::thread watchdog;
};
State& state = *new State;

// When the watchdog fires for a limit of the given seconds: a tenth of it before, at least two
// seconds and at most fifteen (printing the stacks of an instrumented program takes a while).
double WatchdogSecondsFor(double limit) { return limit - std::clamp(limit / 10, 2.0, 15.0); }

}  // namespace

void SetRunningTest(const std::string& name) {
  std::lock_guard<std::mutex> lock(state.mutex);
  state.running = name;
}

void StartTimeLimitWatchdog() {
  const char* text = std::getenv("KX_TEST_TIME_LIMIT");
  const double limit = text ? std::atof(text) : 0;
  if (limit <= 0) return;
  const double seconds = std::max(WatchdogSecondsFor(limit), 1.0);
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  state.watchdog = std::thread([end, limit, seconds] {
    std::unique_lock<std::mutex> lock(state.mutex);
    if (state.wake.wait_until(lock, end, [] { return state.stopping; })) return;
    char why[512];
    std::snprintf(why, sizeof why, "the test program is still running after %.0f s of its %.0f s limit, in %s",
                  seconds, limit, state.running.c_str());
    lock.unlock();
    FailStuck(why);
  });
}

void StopTimeLimitWatchdog() {
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.stopping = true;
  }
  state.wake.notify_all();
  if (state.watchdog.joinable()) state.watchdog.join();
}

}  // namespace kx::test
