// Waits whose objects are already signalled, waits on one object by many threads, and the
// waits one thread makes one after another.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kx/clock.h"
#include "kx/files.h"
#include "kx/lasterror.h"
#include "kx/sync.h"
#include "thread_helpers.h"

namespace {

using kx::test::kJoinMs;
using kx::test::StartThread;

// An object made signalled, and what a second wait with no time-out then finds.
struct SignalledCase {
  const char* kind;
  std::function<HANDLE()> make;
  DWORD second;
};

HANDLE EndedThread() {
  HANDLE thread = StartThread([] { return DWORD(0); });
  EXPECT_TRUE(KxJoinThread(thread, kJoinMs));
  return thread;
}

const SignalledCase kSignalledCases[] = {
    {"manual-reset event", [] { return CreateEventW(nullptr, TRUE, TRUE, nullptr); }, WAIT_OBJECT_0},
    {"auto-reset event", [] { return CreateEventW(nullptr, FALSE, TRUE, nullptr); }, WAIT_TIMEOUT},
    {"semaphore of one", [] { return CreateSemaphoreW(nullptr, 1, 1, nullptr); }, WAIT_TIMEOUT},
    {"semaphore of two", [] { return CreateSemaphoreW(nullptr, 2, 2, nullptr); }, WAIT_OBJECT_0},
    {"free mutex", [] { return CreateMutexW(nullptr, FALSE, nullptr); }, WAIT_OBJECT_0},  // the owner re-enters
    {"ended thread", EndedThread, WAIT_OBJECT_0},
};

// Under the test clock, which nobody moves here, a wait that blocked would never end: each wait
// runs on a thread of its own joined in real time.
TEST(SignalledWaits, EndAtOnceWhateverTheirTimeOutAndConsumeAsTheirKindDoes) {
  KxInstallTestClock();
  for (const SignalledCase& c : kSignalledCases) {
    for (DWORD timeout : {DWORD(0), DWORD(1), DWORD(30000), INFINITE}) {
      SCOPED_TRACE(std::string(c.kind) + ", time-out " + std::to_string(timeout));
      HANDLE object = c.make();
      ASSERT_NE(object, nullptr);
      std::atomic<DWORD> first{0xDEAD}, second{0xDEAD};
      HANDLE waiter = StartThread([&] {
        first = WaitForSingleObject(object, timeout);
        second = WaitForSingleObject(object, 0);
        return DWORD(0);
      });
      ASSERT_TRUE(KxJoinThread(waiter, kJoinMs)) << "the wait blocked";
      EXPECT_EQ(first, WAIT_OBJECT_0);
      EXPECT_EQ(second, c.second);
      CloseHandle(waiter);
      CloseHandle(object);
    }
  }
  EXPECT_FALSE(KxWaitForTestClockWaiters(1, 20)) << "a wait that did not block was counted";
}

// Waits that end without blocking are never counted as test-clock waiters; a blocked one is
// counted once, however often it wakes, and no longer once it has ended.
TEST(SignalledWaits, OnlyABlockedWaitCountsOnTheTestClock) {
  KxInstallTestClock();
  HANDLE unset = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE other = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(unset, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(set, 1000), WAIT_OBJECT_0);
  HANDLE both[] = {unset, set};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(KxWaitForTestClockWaiters(1, 20));

  std::atomic<DWORD> result{0xDEAD};
  HANDLE waiter = StartThread([&] {
    HANDLE objects[] = {unset, other};
    result = WaitForMultipleObjects(2, objects, FALSE, 5000);
    return DWORD(0);
  });
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, kJoinMs));
  // Wake-ups that end nothing: the time passes but not the whole time-out.
  KxAdvanceTestClock(4999);
  EXPECT_FALSE(KxWaitForTestClockWaiters(2, 20)) << "one wait counted twice";
  EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(other));
  ASSERT_TRUE(KxJoinThread(waiter, kJoinMs));
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT) << "the wait took the auto-reset event";
  EXPECT_FALSE(KxWaitForTestClockWaiters(1, 20)) << "an ended wait stays counted";
  for (HANDLE handle : {waiter, unset, other, set}) CloseHandle(handle);
}

TEST(SignalledWaits, HandlesOfObjectsNoWaitTakesAreRefused) {
  HANDLE file = CreateFileW(u"C:\\Temp\\wait.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE mixed[] = {event, file};
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED) << "a signalled object before it";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  CloseHandle(file);
  CloseHandle(event);

  // The calling thread's pseudo handle reaches its object only on a thread the platform made.
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  std::atomic<DWORD> own{0xDEAD};
  HANDLE thread = StartThread([&] {
    own = WaitForSingleObject(GetCurrentThread(), 0);
    return DWORD(0);
  });
  ASSERT_TRUE(KxJoinThread(thread, kJoinMs));
  EXPECT_EQ(own, WAIT_TIMEOUT) << "a running thread is not signalled";
  CloseHandle(thread);
}

// The place of the first of `threads` to end, looked for in real time (the test clock stands
// still); WAIT_TIMEOUT when none ends within kJoinMs.
DWORD FirstToEnd(const std::vector<HANDLE>& threads) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJoinMs);
  for (;;) {
    const DWORD ended = WaitForMultipleObjects(DWORD(threads.size()), threads.data(), FALSE, 0);
    if (ended != WAIT_TIMEOUT || std::chrono::steady_clock::now() > give_up) return ended;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct CrowdCase {
  bool manual;
  int waiters;
};

// Many threads blocked on one event, some of which time out first (their places in the event's
// list are freed in any order): a manual-reset event wakes all the others, an auto-reset event
// one per set.
TEST(CrowdedWaits, EveryRemainingWaiterIsWokenAndAnAutoResetEventOnlyOnePerSet) {
  const CrowdCase cases[] = {{true, 1}, {true, 4}, {true, 5}, {true, 9}, {false, 1}, {false, 4}, {false, 5}, {false, 9}};
  KxInstallTestClock();
  for (const CrowdCase& c : cases) {
    SCOPED_TRACE(std::string(c.manual ? "manual" : "auto-reset") + ", " + std::to_string(c.waiters) + " waiters");
    HANDLE event = CreateEventW(nullptr, c.manual, FALSE, nullptr);
    std::vector<std::atomic<DWORD>> results(c.waiters);
    std::vector<HANDLE> threads;
    for (int i = 0; i < c.waiters; ++i) {
      results[i] = 0xDEAD;
      // Every third waiter (the first among them) gives up early.
      const DWORD timeout = i % 3 == 0 && c.waiters > 1 ? 1000 : 60000;
      threads.push_back(StartThread([&results, event, timeout, i] {
        results[i] = WaitForSingleObject(event, timeout);
        return DWORD(0);
      }));
    }
    ASSERT_TRUE(KxWaitForTestClockWaiters(c.waiters, kJoinMs));
    std::vector<HANDLE> remaining;
    KxAdvanceTestClock(1000);
    for (int i = 0; i < c.waiters; ++i) {
      if (i % 3 == 0 && c.waiters > 1) {
        ASSERT_TRUE(KxJoinThread(threads[i], kJoinMs));
        EXPECT_EQ(results[i], WAIT_TIMEOUT);
      } else {
        remaining.push_back(threads[i]);
      }
    }
    if (c.manual) {
      ASSERT_TRUE(SetEvent(event));
      for (HANDLE thread : remaining) ASSERT_TRUE(KxJoinThread(thread, kJoinMs));
    } else {
      while (!remaining.empty()) {
        ASSERT_TRUE(SetEvent(event));
        const DWORD woken = FirstToEnd(remaining);
        ASSERT_LT(woken, WAIT_OBJECT_0 + remaining.size());
        remaining.erase(remaining.begin() + woken);
        // The others stay blocked: the one woken took the event.
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        if (!remaining.empty()) {
          EXPECT_EQ(WaitForMultipleObjects(DWORD(remaining.size()), remaining.data(), FALSE, 0), WAIT_TIMEOUT);
        }
      }
    }
    for (int i = 0; i < c.waiters; ++i) {
      if (i % 3 != 0 || c.waiters == 1) {
        EXPECT_EQ(results[i], WAIT_OBJECT_0) << "waiter " << i;
      }
    }
    for (HANDLE thread : threads) CloseHandle(thread);
    CloseHandle(event);
  }
}

// One thread blocks again and again, each time on other objects: each wait ends by its own
// object, and setting the object of an ended wait does not end the next one.
TEST(CrowdedWaits, OneThreadsSuccessiveWaitsEndByTheirOwnObjects) {
  KxInstallTestClock();
  constexpr int kRounds = 5;
  HANDLE events[kRounds];
  for (HANDLE& event : events) event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE passed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE next = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::vector<DWORD> results;
  HANDLE waiter = StartThread([&] {
    for (int round = 0; round < kRounds; ++round) {
      results.push_back(WaitForSingleObject(events[round], 60000));
      SetEvent(passed);
      WaitForSingleObject(next, INFINITE);
    }
    return DWORD(0);
  });
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(KxWaitForTestClockWaiters(1, kJoinMs));
    if (round > 0) {
      ASSERT_TRUE(SetEvent(events[round - 1]));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(WaitForSingleObject(passed, 0), WAIT_TIMEOUT) << "an earlier object ended the wait";
    }
    ASSERT_TRUE(SetEvent(events[round]));
    ASSERT_EQ(WaitForSingleObject(passed, kJoinMs), WAIT_OBJECT_0);
    ASSERT_TRUE(SetEvent(next));
  }
  ASSERT_TRUE(KxJoinThread(waiter, kJoinMs));
  EXPECT_EQ(results, std::vector<DWORD>(kRounds, WAIT_OBJECT_0));
  for (HANDLE event : events) CloseHandle(event);
  for (HANDLE handle : {passed, next, waiter}) CloseHandle(handle);
}

}  // namespace
