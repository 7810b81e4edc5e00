/*
 * Checks events, mutexes, semaphores, critical sections, interlocked operations and the handles
 * behind them. Where a state can be probed directly, the tests wait with a time-out of 0; where a
 * wait has to block, a helper thread does it and is joined within kJoinMs. Some of these tests
 * install the test clock, which tells when a thread is blocked in a timed wait and moves only when
 * told to. They follow one order: start the waiter, wait until the clock counts it, then advance
 * the time or signal the object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kx/clock.h"
#include "kx/lasterror.h"
#include "kx/sync.h"
#include "thread_helpers.h"

namespace {

using kx::test::kJoinMs;
using kx::test::StartThread;

// Events made through Event are closed in TearDown, also when an ASSERT ends the test early, so a
// test does not close them itself.
class Events : public testing::Test {
 protected:
  void TearDown() override {
    for (HANDLE handle : handles_) CloseHandle(handle);
  }
  HANDLE Event(bool manual, bool initial, LPCWSTR name = nullptr) {
    HANDLE event = CreateEventW(nullptr, manual, initial, name);
    EXPECT_NE(event, nullptr);
    handles_.push_back(event);
    return event;
  }
  std::vector<HANDLE> handles_;
};

TEST_F(Events, SetBeforeWaitIsSeenAndAutoResetIsConsumedOnce) {
  HANDLE automatic = Event(false, false);
  HANDLE manual = Event(true, false);
  ASSERT_TRUE(SetEvent(automatic));
  ASSERT_TRUE(SetEvent(manual));
  // A time-out of 0 only probes, but a successful probe still consumes an auto-reset event, which
  // is why the second one times out.
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(Event(true, true), 0), WAIT_OBJECT_0);
}

TEST_F(Events, WaitAnyGivesLowestSignalledIndexAndConsumesOnlyIt) {
  HANDLE events[] = {Event(false, false), Event(false, false), Event(false, false)};
  // The events are set in the order 2, 1, so the answers 1 and then 2 show that the place in the
  // list decides, not the time of signalling.
  SetEvent(events[2]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST_F(Events, WaitAllNeedsEveryObjectAndConsumesNoneUntilThen) {
  HANDLE events[] = {Event(false, true), Event(false, false)};
  // The first event is set and the second is not, so the wait-all fails while one of its objects
  // is ready.
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "a failed wait-all consumed an event";
  // The probe above took the first event, so it has to be set again.
  SetEvent(events[0]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
  // The wait-all consumed both events, so not even a wait-any finds one left.
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST_F(Events, AutoResetEventReleasesExactlyOneOfTwoWaiters) {
  HANDLE event = Event(false, false);
  std::atomic<int> released{0};
  auto body = [&] {
    if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++released;
    return DWORD(0);
  };
  HANDLE first = StartThread(body), second = StartThread(body);
  // The threads need not be waiting yet: an auto-reset event stays set until one wait takes it.
  SetEvent(event);
  HANDLE both[] = {first, second};
  // These are thread handles, which become signalled when their thread ends, so the answer tells
  // which waiter was released.
  const DWORD one = WaitForMultipleObjects(2, both, FALSE, kJoinMs);
  ASSERT_LT(one, WAIT_OBJECT_0 + 2);
  // With two threads, 1 - one is the index of the other. The 50 ms give a wrongly released thread
  // time to end and be noticed.
  EXPECT_EQ(WaitForSingleObject(both[1 - one], 50), WAIT_TIMEOUT);
  EXPECT_EQ(released, 1);
  SetEvent(event);
  ASSERT_TRUE(KxJoinThread(both[1 - one], kJoinMs));
  EXPECT_EQ(released, 2);
  CloseHandle(first);
  CloseHandle(second);
}

TEST_F(Events, TimeOutRunsOnTheTestClock) {
  KxInstallTestClock();
  HANDLE event = Event(true, false);
  // 0xDEAD is none of the wait results used here, so a result that was not stored is noticed.
  std::atomic<DWORD> result{0xDEAD};
  HANDLE waiter = StartThread([&] {
    result = WaitForMultipleObjects(1, &event, FALSE, 30000);
    return DWORD(0);
  });
  // The wait must be blocked before the clock moves; otherwise its 30000 ms could start after the
  // advance and never run out.
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, kJoinMs));
  // One millisecond short of the time-out: the waiter must still be running. The next step reaches
  // 30000 exactly.
  KxAdvanceTestClock(29999);
  EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT);
  KxAdvanceTestClock(1);
  ASSERT_TRUE(KxJoinThread(waiter, kJoinMs));
  EXPECT_EQ(result, WAIT_TIMEOUT);
  CloseHandle(waiter);
}

TEST_F(Events, SignalWakesAWaiterBeforeItsTestClockDeadline) {
  KxInstallTestClock();
  HANDLE event = Event(false, false);
  std::atomic<DWORD> result{0xDEAD};
  HANDLE waiter = StartThread([&] {
    result = WaitForSingleObject(event, 30000);
    return DWORD(0);
  });
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, kJoinMs));
  // The clock is never advanced here, so only the event can end the wait.
  SetEvent(event);
  ASSERT_TRUE(KxJoinThread(waiter, kJoinMs));
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(waiter);
}

TEST_F(Events, NamedEventsAreSharedWithinTheProcess) {
  HANDLE first = Event(true, false, u"kx.test.shared");
  // Creating and opening both give a handle, so the last error is what tells a new name from an
  // existing one. Event makes no other Win32 call after CreateEventW that could replace it.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  HANDLE second = Event(true, false, u"kx.test.shared");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  HANDLE other = Event(true, false, u"kx.test.other");
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);

  // Events and mutexes share one set of names, so a name taken by an event cannot be given to a
  // mutex.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"kx.test.shared");
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// An object that another thread signals while a wait for it (and another object) is blocked.
struct SignalSource {
  // The handle the test waits on. It is closed separately and so is not repeated in the lists
  // below.
  HANDLE object = nullptr;
  std::function<void()> signal;
  std::vector<HANDLE> threads;  // helper threads, joined and closed at the end
  std::vector<HANDLE> handles;  // closed at the end
};

// A case is a function and not a ready object, so each pass of the test starts with fresh,
// unsignalled objects.
struct SignalCase {
  const char* kind;
  std::function<SignalSource()> make;
};

// A mutex held by a helper thread until `release` is set.
SignalSource HeldMutex() {
  SignalSource source;
  source.object = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A local copy lets the lambda below capture just the handle; naming source.object in it would
  // capture the whole struct.
  HANDLE mutex = source.object;
  HANDLE owner = StartThread([=] {
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(taken);
    WaitForSingleObject(release, INFINITE);
    ReleaseMutex(mutex);
    return DWORD(0);
  });
  // Without this wait the test's waiter could take the mutex before the owner does, and nothing
  // would block.
  EXPECT_EQ(WaitForSingleObject(taken, kJoinMs), WAIT_OBJECT_0);
  source.signal = [release] { SetEvent(release); };
  source.threads = {owner};
  source.handles = {taken, release};
  return source;
}

// A thread that ends when `finish` is set.
SignalSource EndingThread() {
  SignalSource source;
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The thread itself is the object waited on. It is not listed in threads, since it is closed as
  // the object.
  source.object = StartThread([finish] { return WaitForSingleObject(finish, INFINITE); });
  source.signal = [finish] { SetEvent(finish); };
  source.handles = {finish};
  return source;
}

const SignalCase kSignalCases[] = {
    {"auto-reset event",
     [] {
       HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
       return SignalSource{event, [event] { SetEvent(event); }, {}, {}};
     }},
    {"semaphore",
     [] {
       // The count starts at 0, so a wait blocks until the release adds 1.
       HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
       return SignalSource{semaphore, [semaphore] { ReleaseSemaphore(semaphore, 1, nullptr); }, {}, {}};
     }},
    {"mutex released by its owner", HeldMutex},
    {"thread that ends", EndingThread},
};

// Each kind of object wakes a blocked wait-any on its own (the other object stays unsignalled)
// and completes a blocked wait-all whose other object is already signalled.
TEST(BlockedWaits, WakeWhenAnyKindOfTheirObjectsIsSignalled) {
  KxInstallTestClock();  // so the test can see when the wait blocks
  for (const SignalCase& signal_case : kSignalCases) {
    for (BOOL wait_all : {FALSE, TRUE}) {
      SCOPED_TRACE(std::string(signal_case.kind) + (wait_all ? ", wait-all" : ", wait-any"));
      SignalSource source = signal_case.make();
      ASSERT_NE(source.object, nullptr);
      // The initial state follows the kind of wait. For wait-any this event stays unset, so it
      // cannot end the wait; for wait-all it is set already, so only the source is missing.
      HANDLE other = CreateEventW(nullptr, TRUE, wait_all, nullptr);
      // With the source in second place, a wait-any must answer index 1, which differs from the
      // wait-all answer of 0.
      HANDLE objects[] = {other, source.object};
      std::atomic<DWORD> result{0xDEAD};
      HANDLE waiter = StartThread([&] {
        result = WaitForMultipleObjects(2, objects, wait_all, 60000);
        return DWORD(0);
      });
      ASSERT_TRUE(KxWaitForTestClockWaiters(1, kJoinMs));
      // The waiter must still be running before the signal, or its later end would prove nothing.
      EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_TIMEOUT);
      source.signal();
      EXPECT_TRUE(KxJoinThread(waiter, kJoinMs));
      EXPECT_EQ(result, wait_all ? WAIT_OBJECT_0 : WAIT_OBJECT_0 + 1);
      CloseHandle(waiter);
      CloseHandle(other);
      // Helper threads are joined before the handles are closed, because they may still be using
      // them.
      for (HANDLE thread : source.threads) {
        EXPECT_TRUE(KxJoinThread(thread, kJoinMs));
        CloseHandle(thread);
      }
      for (HANDLE handle : source.handles) CloseHandle(handle);
      CloseHandle(source.object);
    }
  }
}

TEST(Handles, InvalidHandlesFailCleanly) {
  HANDLE bogus = reinterpret_cast<HANDLE>(uintptr_t(0x7777770));
  const HANDLE invalid[] = {nullptr, INVALID_HANDLE_VALUE, bogus};
  for (HANDLE handle : invalid) {
    // The last error is cleared before each call, so the code checked afterwards must have been
    // set by that call.
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(handle));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  EXPECT_FALSE(CloseHandle(bogus));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event)) << "a closed handle stays invalid";
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

TEST(Handles, DuplicateReachesTheSameObjectAndOutlivesTheOriginal) {
  const HANDLE self = GetCurrentProcess();
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(self, event, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, event);
  EXPECT_TRUE(SetEvent(copy));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "set through the copy, seen through the original";
  // The shared object is reset before the original is closed, so the final wait can succeed only
  // through the copy's own SetEvent.
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_TRUE(SetEvent(copy)) << "the copy keeps the object";
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);

  HANDLE moved = nullptr;
  // DUPLICATE_CLOSE_SOURCE turns the copy into a move: the object lives on under the new handle
  // alone.
  ASSERT_TRUE(DuplicateHandle(self, copy, self, &moved, 0, FALSE, DUPLICATE_CLOSE_SOURCE));
  EXPECT_FALSE(CloseHandle(copy)) << "the source was closed by the duplication";
  EXPECT_EQ(WaitForSingleObject(moved, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(moved));
}

TEST(Handles, DuplicateRefusesUnknownHandlesAndOtherProcesses) {
  const HANDLE self = GetCurrentProcess();
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(closed);
  HANDLE copy = event;
  // Besides closed and null sources, the table tries the process handle itself as the source and
  // an event where a process is expected.
  struct Case {
    HANDLE sourceProcess, source, targetProcess;
    HANDLE* target;
    DWORD error;
  } const cases[] = {
      {self, closed, self, &copy, ERROR_INVALID_HANDLE},   {self, nullptr, self, &copy, ERROR_INVALID_HANDLE},
      {self, self, self, &copy, ERROR_INVALID_HANDLE},     {event, event, self, &copy, ERROR_INVALID_HANDLE},
      {self, event, event, &copy, ERROR_INVALID_HANDLE},   {self, event, self, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // The target starts as a live handle, so a null afterwards shows that the failed call cleared
    // it.
    copy = event;
    SetLastError(0);
    EXPECT_FALSE(
        DuplicateHandle(c.sourceProcess, c.source, c.targetProcess, c.target, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), c.error);
    if (c.target) {
      EXPECT_EQ(copy, nullptr) << "a failed duplication leaves no handle";
    }
  }
  EXPECT_TRUE(CloseHandle(event)) << "a failed duplication leaves the source open";
}

// Handles made and closed in great numbers around others that stay open (the table then grows
// and wraps around the open ones): every value is new, a closed value reaches nothing, and each
// open handle keeps reaching its own object.
TEST(Handles, ValuesAreNeverReusedAndEachReachesOnlyItsObject) {
  // insert reports false for a value already in the set, which is how a repeated handle is caught.
  std::set<HANDLE> seen;
  struct Kept {
    HANDLE handle;
    bool set;
  };
  std::vector<Kept> kept;
  std::vector<HANDLE> closed;
  for (int i = 0; i < 6000; ++i) {
    // Every 37th handle stays open, 163 of the 6000. Of the rest, those with an even i are closed
    // at once and those with an odd i are duplicated first.
    const bool keep = i % 37 == 0;
    // The state given at creation serves as a mark, so a handle that reached another object can be
    // recognised by a wrong state.
    const bool set = i % 3 == 0;
    HANDLE event = CreateEventW(nullptr, TRUE, set, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(seen.insert(event).second) << "value given twice at " << i;
    if (keep) {
      kept.push_back({event, set});
    } else if (i % 2 == 0) {
      ASSERT_TRUE(CloseHandle(event));
      closed.push_back(event);
    } else {
      // A duplicate is a handle of its own; closing the original leaves it working.
      HANDLE copy = nullptr;
      ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
      EXPECT_TRUE(seen.insert(copy).second);
      ASSERT_TRUE(CloseHandle(event));
      EXPECT_EQ(WaitForSingleObject(copy, 0), set ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
      ASSERT_TRUE(CloseHandle(copy));
      closed.push_back(event);
      closed.push_back(copy);
    }
  }
  // Closed values are tried only after the loop, when thousands of later handles have had the
  // chance to take their places.
  for (HANDLE handle : closed) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  }
  for (const Kept& k : kept) EXPECT_EQ(WaitForSingleObject(k.handle, 0), k.set ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
  // Values near real ones that no handle was given reach nothing.
  const uintptr_t value = reinterpret_cast<uintptr_t>(kept.back().handle);
  for (uintptr_t near : {value + 1, value + 2, value + 3, uintptr_t(4), uintptr_t(0xFFC)}) {
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(near))) << near;
  }
  // Two passes: the first closes each handle, and the second must then find all of them invalid.
  for (const Kept& k : kept) EXPECT_TRUE(CloseHandle(k.handle));
  for (const Kept& k : kept) EXPECT_FALSE(CloseHandle(k.handle));
}

// A wait for many objects answers the first signalled one by its place in the list.
TEST(Handles, WaitForManyGivesTheFirstSignalledPlace) {
  std::vector<HANDLE> events;
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i) events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The events are manual-reset and stay set, so each new one lies ahead of those set before it
  // and the answer must move down to it.
  for (const int place : {63, 40, 7, 0}) {
    SetEvent(events[place]);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), FALSE, 0), WAIT_OBJECT_0 + place);
  }
  // Only 4 of the events are set at this point, which is not enough for a wait-all.
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), TRUE, 0), WAIT_TIMEOUT);
  for (HANDLE event : events) SetEvent(event);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), TRUE, 0), WAIT_OBJECT_0);
  for (HANDLE event : events) CloseHandle(event);
}

TEST(Handles, WaitArgumentsAreChecked) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // One entry more than a wait accepts, all naming the same signalled event, so a failure below
  // comes from the arguments and not from the event's state.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
  EXPECT_EQ(WaitForMultipleObjects(0, many.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForMultipleObjects(2, many.data(), TRUE, 0), WAIT_FAILED) << "one object twice in wait-all";
  // The same handle may appear repeatedly in a wait-any, and the full number of entries is
  // accepted.
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST(Mutexes, OwnerMayReenterOthersWaitUntilFullyReleased) {
  // Created already owned, so the calling thread holds it once before the first wait.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursion 2
  std::atomic<DWORD> other_result{0xDEAD};
  // Ownership belongs to a thread, so the attempt runs on another one. The last error is per
  // thread too, and therefore travels back as the exit code.
  auto try_other = [&] {
    HANDLE thread = StartThread([&] {
      other_result = WaitForSingleObject(mutex, 0);
      // A mutex that was obtained is given back here, so the next ReleaseMutex is always made by a
      // thread that does not own it.
      if (other_result == WAIT_OBJECT_0) ReleaseMutex(mutex);
      SetLastError(0);
      return DWORD(ReleaseMutex(mutex) ? 0 : GetLastError());
    });
    EXPECT_TRUE(KxJoinThread(thread, kJoinMs));
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
  };
  EXPECT_EQ(try_other(), DWORD(ERROR_NOT_OWNER));
  EXPECT_EQ(other_result, WAIT_TIMEOUT);
  // The first of two releases: ownership was taken at creation and again by the wait.
  EXPECT_TRUE(ReleaseMutex(mutex));
  try_other();
  EXPECT_EQ(other_result, WAIT_TIMEOUT) << "still held once";
  EXPECT_TRUE(ReleaseMutex(mutex));
  try_other();
  EXPECT_EQ(other_result, WAIT_OBJECT_0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
  CloseHandle(mutex);
}

TEST(Semaphores, CountLimitsWaitsAndReleases) {
  // An initial count of 3 over a maximum of 2 is refused.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  HANDLE semaphore = CreateSemaphoreW(nullptr, 2, 3, nullptr);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  // Both units were taken above, so the count goes from 0 to the maximum of 3. One more would make
  // 4 and is refused.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 3, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
  CloseHandle(semaphore);
}

TEST(CriticalSections, ReentrantForOwnerExclusiveForOthers) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  std::atomic<BOOL> other{TRUE};
  HANDLE thread = StartThread([&] {
    // Trying instead of entering keeps the thread from blocking, so the join below succeeds
    // whichever way the answer goes.
    other = TryEnterCriticalSection(&section);
    if (other) LeaveCriticalSection(&section);
    return DWORD(0);
  });
  ASSERT_TRUE(KxJoinThread(thread, kJoinMs));
  CloseHandle(thread);
  EXPECT_FALSE(other);
  // Two entries need two exits; only after the second may the other thread get in.
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  thread = StartThread([&] {
    other = TryEnterCriticalSection(&section);
    if (other) LeaveCriticalSection(&section);
    return DWORD(0);
  });
  ASSERT_TRUE(KxJoinThread(thread, kJoinMs));
  CloseHandle(thread);
  EXPECT_TRUE(other);
  DeleteCriticalSection(&section);
}

TEST(Interlocked, OperationsReturnDocumentedValues) {
  volatile LONG value = 5;
  // Increment and decrement return the new value, while the exchange calls return the old one:
  // adding -4 to 9 gives back 9 and leaves 5.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, -4), 9);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(InterlockedCompareExchange(&value, 7, 4), 5);
  EXPECT_EQ(value, 5) << "no store when the comparand differs";
  EXPECT_EQ(InterlockedCompareExchange(&value, 7, 5), 5);
  EXPECT_EQ(value, 7);
  volatile LONG wrap = 0x7FFFFFFF;
  // The largest LONG wraps to the smallest. The expected value is written as a difference because
  // its magnitude does not fit in a positive LONG.
  EXPECT_EQ(InterlockedIncrement(&wrap), LONG(-0x7FFFFFFF - 1));

  int a = 0, b = 0;
  void* volatile pointer = &a;
  // The pointer holds &a and not null, so nothing is stored; the next call names the right
  // comparand and stores &b.
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, nullptr), &a);
  EXPECT_EQ(pointer, &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, &a), &a);
  EXPECT_EQ(InterlockedExchangePointer(&pointer, nullptr), &b);
  EXPECT_EQ(pointer, nullptr);
}

TEST(Interlocked, ConcurrentIncrementsAreNotLost) {
  volatile LONG counter = 0;
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i)
    threads.push_back(StartThread([&] {
      // Four threads adding 10000 each must give exactly 40000; a separate read and write would
      // lose some steps when threads overlap.
      for (int j = 0; j < 10000; ++j) InterlockedIncrement(&counter);
      return DWORD(0);
    }));
  EXPECT_EQ(WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, kJoinMs), WAIT_OBJECT_0);
  for (HANDLE thread : threads) CloseHandle(thread);
  EXPECT_EQ(counter, 40000);
}

}  // namespace
