/*
 * Supplies wall time, tick counts, sleeps and wait deadlines from the system clocks, or from a
 * test clock that moves only when it is advanced. A wait builds a WaitDeadline and then loops over
 * Expired and Block while holding DispatcherMutex. Installing, advancing or removing the test
 * clock changes the shared ClockState under that mutex and then wakes the waiters, which check
 * their deadlines again. The KxWaitFor functions let a test wait in real time until other threads
 * have parked, so that it advances the clock at the right moment.
 */
#include "kx/clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "kernel_object.h"
#include "kx/test_clock_waiter.h"
#include "last_error.h"
#include "thread_object.h"
#include "time_convert.h"
#include "wait_deadline.h"

namespace kx::sys {
namespace {

// Test clock state. Written only under the dispatcher lock so that a waiter that checked the
// clock under the lock cannot miss the advance that wakes it.
struct ClockState {
  std::atomic<bool> test_installed{false};
  std::atomic<uint64_t> test_ticks{0};
  uint64_t test_base_ticks = 0;
  uint64_t test_wall_base = 0;  // FILETIME value at test_base_ticks
  uint64_t generation = 0;      // changes on install/uninstall, ending stale test deadlines
  int test_waiters = 0;
  std::vector<const WaitDeadline*> parked;  // the counted waits, for KxWaitForTestClockWaiter
  int test_pollers = 0;  // threads in a wait they run in slices themselves (KxBeginTestClockPoll)
  std::atomic<int64_t> real_offset{0};  // keeps real ticks above the last test value
};

// Allocated once and never deleted, so threads still running while static objects are destroyed
// can go on using it.
ClockState& ClockStateOf() {
  static auto* state = new ClockState;
  return *state;
}

// Woken each time a wait parks on the test clock. Apart from the dispatcher condition, which the
// parked waits themselves sleep on: waking them at every park would have them wake each other.
std::condition_variable& ParkedCondition() {
  static auto* condition = new std::condition_variable;
  return *condition;
}

uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint64_t RealTicks() { return MonotonicMs() + static_cast<uint64_t>(ClockStateOf().real_offset.load()); }

uint64_t RealFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // FILETIME counts in units of 100 ns, hence the division.
  return UnixToFileTime(now.tv_sec, static_cast<uint32_t>(now.tv_nsec / 100));
}

}  // namespace

uint64_t CurrentFileTime() {
  ClockState& state = ClockStateOf();
  // The first test avoids the lock when no test clock is installed. The second is needed because
  // the clock may be removed before the lock is obtained. Under the lock the two base values form
  // a consistent pair; 250 ms past the base adds 2,500,000 units.
  if (state.test_installed.load()) {
    std::lock_guard lock(DispatcherMutex());
    if (state.test_installed.load())
      return state.test_wall_base + (state.test_ticks.load() - state.test_base_ticks) * 10000u;
  }
  return RealFileTime();
}

// Picks the clock once for the life of the deadline. Call it with DispatcherMutex held, since
// generation is not atomic. At test tick 5000 a timeout of 200 gives a deadline of 5200.
WaitDeadline::WaitDeadline(DWORD timeout_ms) : timeout_ms_(timeout_ms) {
  ClockState& state = ClockStateOf();
  if (timeout_ms == INFINITE) {
    mode_ = Mode::kInfinite;
  } else if (state.test_installed.load()) {
    mode_ = Mode::kTest;
    test_deadline_ = state.test_ticks.load() + timeout_ms;
    test_generation_ = state.generation;
  } else {
    mode_ = Mode::kReal;
    real_deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  }
}

// Changes the shared counters, so DispatcherMutex must still be held when a counted deadline is
// destroyed.
WaitDeadline::~WaitDeadline() {
  if (!counted_) return;
  ClockState& state = ClockStateOf();
  --state.test_waiters;
  std::erase(state.parked, this);
}

bool WaitDeadline::Expired() const {
  ClockState& state = ClockStateOf();
  switch (mode_) {
    case Mode::kInfinite:
      return false;
    case Mode::kReal:
      return std::chrono::steady_clock::now() >= real_deadline_;
    case Mode::kTest:
      // A changed generation ends the wait at once, because its deadline belongs to a test clock
      // that is gone and means nothing against the current ticks.
      return state.generation != test_generation_ || state.test_ticks.load() >= test_deadline_;
  }
  return true;
}

void WaitDeadline::Block(std::unique_lock<std::mutex>& lock) { Block(lock, DispatcherCondition()); }

// Waits once and may return early or for no reason, so callers must loop on Expired. The lock is
// released while waiting and held again on return.
void WaitDeadline::Block(std::unique_lock<std::mutex>& lock, std::condition_variable& condition) {
  switch (mode_) {
    case Mode::kInfinite:
      condition.wait(lock);
      return;
    case Mode::kReal:
      condition.wait_until(lock, real_deadline_);
      return;
    case Mode::kTest: {
      ClockState& state = ClockStateOf();
      // Counted only at the first park; later rounds of the same wait must not raise the count
      // again.
      if (!counted_) {
        counted_ = true;
        ++state.test_waiters;
        state.parked.push_back(this);
        DispatcherCondition().notify_all();  // for KxWaitForTestClockWaiters
      }
      // Noted at every park, which shows that this wait has already checked its deadline against
      // the current ticks.
      seen_ticks_ = state.test_ticks.load();
      // The lock is still held here, so a woken test thread cannot look at the state until the
      // wait below releases it.
      ParkedCondition().notify_all();  // for KxWaitForTestClockWaiter
      condition.wait(lock);
      return;
    }
  }
}

}  // namespace kx::sys

using namespace kx::sys;

ULONGLONG GetTickCount64() {
  ClockState& state = ClockStateOf();
  // One atomic value is enough here, so no lock is taken.
  if (state.test_installed.load()) return state.test_ticks.load();
  return RealTicks();
}

// Keeps the low 32 bits, so the count returns to 0 after 4,294,967,296 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void GetSystemTimeAsFileTime(FILETIME* utc) {
  if (!utc) return;
  *utc = ToFileTime(CurrentFileTime());
}

void GetSystemTime(SYSTEMTIME* utc) {
  if (!utc) return;
  FileTimeValueToSystemTime(CurrentFileTime(), utc);
}

void GetLocalTime(SYSTEMTIME* local) {
  if (!local) return;
  uint64_t now = CurrentFileTime();
  FileTimeValueToSystemTime(now + LocalOffset100ns(now), local);
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time) {
  // Values with the top bit set, 2^63 and above, are refused.
  if (!file_time || !system_time || (file_time->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FileTimeValueToSystemTime(FromFileTime(*file_time), system_time);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time) {
  uint64_t value = 0;
  // The conversion runs only once both pointers are known to be non-null, and *file_time is
  // written only if it succeeds.
  if (!system_time || !file_time || !SystemTimeToFileTimeValue(*system_time, &value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *file_time = ToFileTime(value);
  return TRUE;
}

// Like the designed platform, both directions use the time zone's current bias.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local = ToFileTime(FromFileTime(*utc) + LocalOffset100ns(CurrentFileTime()));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *utc = ToFileTime(FromFileTime(*local) - LocalOffset100ns(CurrentFileTime()));
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = FromFileTime(*a), y = FromFileTime(*b);
  // Compares instead of subtracting because a 64-bit difference may not fit in a LONG.
  return x < y ? -1 : (x > y ? 1 : 0);
}

void Sleep(DWORD milliseconds) { SleepEx(milliseconds, FALSE); }

DWORD SleepEx(DWORD milliseconds, BOOL alertable) {
  // Zero only gives up the time slice; it takes no lock and sets up no deadline.
  if (milliseconds == 0) {
    std::this_thread::yield();
    return 0;
  }
  // Declared before the deadline so that it is destroyed after it, which keeps the mutex held
  // while ~WaitDeadline runs. A stop request also ends the loop, so the sleep can be shorter than
  // asked.
  std::unique_lock lock(DispatcherMutex());
  WaitDeadline deadline(milliseconds);
  while (!deadline.Expired() && !CurrentThreadStopRequested()) deadline.Block(lock);
  return 0;
}

void KxInstallTestClock() {
  ClockState& state = ClockStateOf();
  {
    std::lock_guard lock(DispatcherMutex());
    if (state.test_installed.load()) return;
    // Starts from the real ticks and real wall time, so neither jumps at installation. The flag is
    // set last, so a thread that reads it without the lock finds the ticks already filled in.
    // Waits begun on the real clock keep their real deadlines.
    state.test_ticks = RealTicks();
    state.test_base_ticks = state.test_ticks.load();
    state.test_wall_base = RealFileTime();
    ++state.generation;
    state.test_installed = true;
  }
  WakeAllWaiters();
}

void KxUninstallTestClock() {
  ClockState& state = ClockStateOf();
  {
    std::lock_guard lock(DispatcherMutex());
    if (!state.test_installed.load()) return;
    // Keeps GetTickCount64 from going backwards. If the test clock stands at 60000 and real ticks
    // at 10000, the offset grows by 50000. If real time is already ahead, the offset stays as it
    // is.
    int64_t behind = static_cast<int64_t>(state.test_ticks.load()) - static_cast<int64_t>(RealTicks());
    if (behind > 0) state.real_offset += behind;
    // Ends the waits still parked on the test clock, which would otherwise wait for ticks that no
    // longer come.
    ++state.generation;
    state.test_installed = false;
  }
  WakeAllWaiters();
}

bool KxTestClockInstalled() { return ClockStateOf().test_installed.load(); }

void KxAdvanceTestClock(ULONGLONG milliseconds) {
  ClockState& state = ClockStateOf();
  {
    std::lock_guard lock(DispatcherMutex());
    if (!state.test_installed.load()) return;
    state.test_ticks += milliseconds;
  }
  WakeAllWaiters();
}

BOOL KxSetTestClockSystemTime(const SYSTEMTIME* utc) {
  ClockState& state = ClockStateOf();
  uint64_t value = 0;
  if (!utc || !SystemTimeToFileTimeValue(*utc, &value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(DispatcherMutex());
  if (!state.test_installed.load()) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  // Moves the wall clock by pairing the new time with the current tick. The ticks stay the same,
  // so pending deadlines do not shift and no waiter needs waking.
  state.test_base_ticks = state.test_ticks.load();
  state.test_wall_base = value;
  return TRUE;
}

// Returns true once at least count waits are parked, or false when the real timeout runs out. A
// wait is counted from its first Block on the test clock until its deadline is destroyed.
bool KxWaitForTestClockWaiters(int count, DWORD real_timeout_ms) {
  std::unique_lock lock(DispatcherMutex());
  return DispatcherCondition().wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                                        [&] { return ClockStateOf().test_waiters >= count; });
}

bool KxWaitForTestClockWaiter(DWORD timeout_ms, DWORD real_timeout_ms) {
  ClockState& state = ClockStateOf();
  std::unique_lock lock(DispatcherMutex());
  return ParkedCondition().wait_for(lock, std::chrono::milliseconds(real_timeout_ms), [&] {
    for (const WaitDeadline* wait : state.parked) {
      // Comparing ticks rules out a wait that has not yet reacted to the last advance. After an
      // advance of 100, a 500 ms sleep matches only when it has woken, checked and parked again.
      if (wait->TimeoutMs() == timeout_ms && wait->SeenTicks() == state.test_ticks.load()) return true;
    }
    return false;
  });
}

// A true result means the caller was counted and owes one KxEndTestClockPoll; after false it must
// not call it, or the count drops too low.
bool KxBeginTestClockPoll() {
  ClockState& state = ClockStateOf();
  if (!state.test_installed.load()) return false;  // the common case stays off the lock
  std::lock_guard lock(DispatcherMutex());
  if (!state.test_installed.load()) return false;
  ++state.test_pollers;
  DispatcherCondition().notify_all();  // for KxWaitForTestClockPolls
  return true;
}

void KxEndTestClockPoll() {
  std::lock_guard lock(DispatcherMutex());
  --ClockStateOf().test_pollers;
}

// Counts threads between KxBeginTestClockPoll and KxEndTestClockPoll, which do not appear in
// test_waiters on that account. Returns false if the real timeout passes first.
bool KxWaitForTestClockPolls(int count, DWORD real_timeout_ms) {
  std::unique_lock lock(DispatcherMutex());
  return DispatcherCondition().wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                                        [&] { return ClockStateOf().test_pollers >= count; });
}
