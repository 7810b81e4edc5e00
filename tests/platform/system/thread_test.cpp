/*
 * Runs bodies on platform threads through StartThread and checks what their handles report while
 * they are suspended, running, asked to stop, cleaning up and gone. Tests that look at a live
 * thread first hold it at a known point with an event, an atomic flag or the test clock, then
 * release it and join within kJoinMs. The bodies capture the test's locals by reference, so a test
 * must not return while its thread can still touch them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "kx/clock.h"
#include "kx/lasterror.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "support/thread_waiting.h"
#include "thread_helpers.h"

namespace {

using kx::test::kJoinMs;
using kx::test::StartThread;

TEST(Threads, HandleIsSignalledOnExitWithTheExitCode) {
  // Keeps the thread inside its body until the checks for a running thread are done; without it
  // the thread could end before STILL_ACTIVE is read.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> seen_id{0};
  DWORD reported_id = 0;
  HANDLE thread = StartThread(
      [&] {
        seen_id = GetCurrentThreadId();
        WaitForSingleObject(go, INFINITE);
        return DWORD(42);
      },
      0, &reported_id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(reported_id, 0u);
  EXPECT_NE(reported_id, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(thread), reported_id);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(thread, kJoinMs), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "a thread stays signalled";
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(seen_id, reported_id);
  CloseHandle(thread);
  CloseHandle(go);
}

// The clean-up of a thread's thread-local objects runs after its start routine returned; the
// handle is signalled only when that is done too, so a joined thread has really gone.
std::atomic<bool> g_release_clean_up{false};
std::atomic<bool> g_in_clean_up{false};
std::atomic<bool> g_cleaned_up{false};
// The destructor announces itself, then spins until the test releases it. The real-time limit lets
// the thread end even when a failed assertion leaves the test before the release.
struct HeldCleanUp {
  ~HeldCleanUp() {
    g_in_clean_up = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJoinMs);
    while (!g_release_clean_up && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    g_cleaned_up = true;
  }
};
thread_local std::optional<HeldCleanUp> t_held;

TEST(Threads, HandleIsSignalledOnlyAfterTheThreadLocalCleanUp) {
  HANDLE thread = StartThread([] {
    // Only a thread that fills the optional has a HeldCleanUp to destroy; on other threads it
    // stays empty and their exit is not held.
    t_held.emplace();
    return DWORD(7);
  });
  ASSERT_NE(thread, nullptr);
  // The start routine has returned and the clean-up is running (held until released below).
  ASSERT_TRUE(kx::test::WaitUntil([] { return g_in_clean_up.load(); }));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT) << "signalled before its clean-up ran";
  EXPECT_FALSE(KxJoinThread(thread, 0));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  // The body has already returned 7, yet the exit code stays STILL_ACTIVE until the clean-up ends,
  // in step with the handle's signal.
  EXPECT_EQ(code, STILL_ACTIVE);
  g_release_clean_up = true;
  ASSERT_TRUE(KxJoinThread(thread, kJoinMs));
  EXPECT_TRUE(g_cleaned_up);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
}

TEST(Threads, SuspendedThreadStartsOnResume) {
  std::atomic<bool> ran{false};
  HANDLE thread = StartThread(
      [&] {
        ran = true;
        return DWORD(0);
      },
      CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  EXPECT_FALSE(ran);
  // The return value is the suspend count before the call: 1 means this one resume lets the thread
  // run.
  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_TRUE(KxJoinThread(thread, kJoinMs));
  EXPECT_TRUE(ran);
  CloseHandle(thread);
}

TEST(Threads, StopRequestEndsALongSleepAndTheJoinSucceeds) {
  KxInstallTestClock();  // the sleep would otherwise never end: nobody advances the clock
  std::atomic<int> loops{0};
  HANDLE thread = StartThread([&] {
    while (!KxThreadStopRequested()) {
      ++loops;
      Sleep(3600000);
    }
    return DWORD(7);
  });
  // The thread must be blocked in Sleep before the stop is requested. A request that came earlier
  // could be seen by the first loop check, and loops would stay 0 instead of 1.
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, kJoinMs));
  EXPECT_FALSE(KxThreadStopRequested()) << "only the asked thread sees its stop";
  ASSERT_TRUE(KxRequestThreadStop(thread));
  ASSERT_TRUE(KxJoinThread(thread, kJoinMs));
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(loops, 1);
  CloseHandle(thread);
}

TEST(Threads, BoundedJoinReportsAThreadThatDoesNotStop) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = StartThread([&] {
    WaitForSingleObject(release, INFINITE);  // ignores stop requests
    return DWORD(0);
  });
  KxRequestThreadStop(thread);
  EXPECT_FALSE(KxJoinThread(thread, 30));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT) << "the thread was left running";
  // The failed join leaves the thread waiting on this event, so it must be set and the thread
  // joined before either handle is closed.
  SetEvent(release);
  EXPECT_TRUE(KxJoinThread(thread, kJoinMs));
  CloseHandle(thread);
  CloseHandle(release);
  EXPECT_FALSE(KxRequestThreadStop(release));
  EXPECT_FALSE(KxJoinThread(nullptr, 0));
}

TEST(Threads, ThreadCanCloseItsHandleWhileRunning) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = StartThread([&] {
    Sleep(5);
    SetEvent(done);
    return DWORD(0);
  });
  // Closing the handle gives up the means to join, so the test waits on done instead. The body
  // touches no captured variable after setting it.
  ASSERT_TRUE(CloseHandle(thread));
  EXPECT_EQ(WaitForSingleObject(done, kJoinMs), WAIT_OBJECT_0);
  CloseHandle(done);
}

TEST(ThreadLocalStorage, ValuesArePerThreadAndFreedSlotsReadNull) {
  const DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  // Starts as a non-null value, so the null found later proves that the thread stored what it read
  // from its own slot.
  std::atomic<void*> other_before{&mine};
  HANDLE thread = StartThread([&] {
    other_before = TlsGetValue(slot);
    int theirs = 2;
    TlsSetValue(slot, &theirs);
    // The comparison is made on the thread itself, while theirs still exists, and travels back as
    // exit code 1 or 0.
    return DWORD(TlsGetValue(slot) == &theirs);
  });
  ASSERT_TRUE(KxJoinThread(thread, kJoinMs));
  DWORD own_value_seen = 0;
  GetExitCodeThread(thread, &own_value_seen);
  CloseHandle(thread);
  EXPECT_EQ(other_before, nullptr);
  EXPECT_EQ(own_value_seen, 1u);
  EXPECT_EQ(TlsGetValue(slot), &mine);

  ASSERT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsFree(slot));
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  const DWORD again = TlsAlloc();
  EXPECT_EQ(TlsGetValue(again), nullptr) << "a reused slot must not show an old value";
  TlsFree(again);
}

}  // namespace
