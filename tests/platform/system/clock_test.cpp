/*
 * Checks the conversions between calendar time, FILETIME and packed DOS time, and a test clock
 * that stands still until a test advances it. The threaded tests keep a fixed order: install the
 * clock, start a thread, wait until its wait is registered, and only then move the clock and join.
 * Those steps are bounded by kJoinMs of real time, so a missed wake-up ends in a failure and not
 * in a hang. Being installed is process-wide state: the polls test and the real-clock test need
 * the test clock to be absent when they start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kx/clock.h"
#include "kx/dos_time.h"
#include "kx/handle.h"
#include "kx/lasterror.h"
#include "kx/sync.h"
#include "kx/test_clock_waiter.h"
#include "thread_helpers.h"

namespace {

using kx::test::kJoinMs;
using kx::test::StartThread;

// Joins the two halves into one number. The high half is widened before the shift, because
// shifting a 32-bit value by 32 is undefined.
uint64_t Value(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

struct TimeCase {
  SYSTEMTIME time;  // with the expected day of the week
  // Counts 100 ns steps from the start of 1601, so 1970 is 11,644,473,600 seconds times
  // 10,000,000.
  uint64_t file_time;
};

// The third field is the weekday, so {2000, 2, 2, 29} is Tuesday, 29 February 2000. The conversion
// to FILETIME ignores it, and the way back has to work it out from the date.
TEST(FileTimeConversion, KnownInstantsConvertBothWays) {
  const TimeCase cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{1980, 1, 3, 2, 2, 3, 55, 0}, 119601002350000000ull},
      {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ull},
      {{2024, 3, 5, 1, 12, 0, 0, 500}, 133537680005000000ull},
      {{9999, 12, 5, 31, 23, 59, 59, 999}, 2650467743999990000ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.wYear);
    FILETIME file_time{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file_time));
    EXPECT_EQ(Value(file_time), c.file_time);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&file_time, &back));
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(back.wHour, c.time.wHour);
    EXPECT_EQ(back.wMinute, c.time.wMinute);
    EXPECT_EQ(back.wSecond, c.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
  }
}

// Most entries lie one step outside a limit, such as hour 24 or millisecond 1000, and 29 February
// 2023 is a day that its year does not have. The zero weekday plays no part in the refusals.
TEST(FileTimeConversion, InvalidFieldsAreRejected) {
  const SYSTEMTIME invalid[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0},
      {2024, 0, 0, 1, 0, 0, 0, 0},   {2024, 1, 0, 0, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0},
      {2024, 1, 0, 1, 0, 60, 0, 0},  {2024, 1, 0, 1, 0, 0, 60, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const auto& time : invalid) {
    FILETIME file_time{};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&time, &file_time)) << time.wYear << "-" << time.wMonth << "-" << time.wDay;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // Setting the top bit makes the value negative when read as a signed 64-bit number, which is not
  // a valid time.
  FILETIME negative{0, 0x80000000u};
  SYSTEMTIME out{};
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &out));
}

TEST(DosDateTime, PackedFieldsConvertBothWaysWithoutAZoneShift) {
  struct DosCase {
    SYSTEMTIME time;
    WORD date;
    // The hour sits above bit 11, the minute above bit 5, and the low five bits hold the seconds
    // halved, so 58 is stored as 29. In the date the year counts from 1980, so 2024 is 44, and
    // 0x0021 is 1 January 1980.
    WORD packed_time;
  };
  const DosCase cases[] = {
      {{1980, 1, 0, 1, 0, 0, 0, 0}, 0x0021, 0x0000},
      {{2024, 3, 0, 5, 13, 45, 58, 0}, WORD((44 << 9) | (3 << 5) | 5), WORD((13 << 11) | (45 << 5) | 29)},
      {{2107, 12, 0, 31, 23, 59, 58, 0}, WORD((127 << 9) | (12 << 5) | 31), WORD((23 << 11) | (59 << 5) | 29)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.wYear);
    FILETIME file_time{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file_time));
    WORD date = 0, time = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(&file_time, &date, &time));
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.packed_time);
    FILETIME back{};
    ASSERT_TRUE(DosDateTimeToFileTime(date, time, &back));
    // An exact match is possible only because the cases use even seconds and no milliseconds.
    EXPECT_EQ(Value(back), Value(file_time));
  }
  // An odd second and the milliseconds are cut to the even second below.
  const SYSTEMTIME odd{2001, 7, 0, 4, 10, 11, 13, 999};
  FILETIME file_time{};
  ASSERT_TRUE(SystemTimeToFileTime(&odd, &file_time));
  WORD date = 0, time = 0;
  ASSERT_TRUE(FileTimeToDosDateTime(&file_time, &date, &time));
  // 13.999 seconds are stored as 13 / 2 = 6, which reads back as 12.
  EXPECT_EQ(time & 0x1F, 6);
}

TEST(DosDateTime, TimesOutsideItsRangeAndImpossibleFieldsFail) {
  // The last second before 1980 and the first after 2107, the highest year that seven bits can
  // hold (1980 + 127). Both are valid as FILETIME, so only the DOS conversion may refuse them.
  for (const SYSTEMTIME& outside : {SYSTEMTIME{1979, 12, 0, 31, 23, 59, 59, 0}, SYSTEMTIME{2108, 1, 0, 1, 0, 0, 0, 0}}) {
    FILETIME file_time{};
    ASSERT_TRUE(SystemTimeToFileTime(&outside, &file_time));
    WORD date = 1, time = 1;
    SetLastError(0);
    EXPECT_FALSE(FileTimeToDosDateTime(&file_time, &date, &time)) << outside.wYear;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // The bit fields can hold more than a calendar allows, such as months up to 15 and hours up to
  // 31, so unpacking has to check the values.
  const std::pair<WORD, WORD> impossible[] = {
      {0x0000, 0x0000},                          // month 0, day 0
      {WORD((1 << 5) | 0), 0},                   // day 0
      {WORD((13 << 5) | 1), 0},                  // month 13
      {WORD((44 << 9) | (2 << 5) | 30), 0},      // 30 February 2024
      {0x0021, WORD(24 << 11)},                  // hour 24
      {0x0021, WORD(60 << 5)},                   // minute 60
      {0x0021, WORD(30)},                        // second 60
      {0x0021, WORD(31)},                        // second 62
  };
  for (const auto& [date, time] : impossible) {
    FILETIME file_time{};
    SetLastError(0);
    EXPECT_FALSE(DosDateTimeToFileTime(date, time, &file_time)) << date << " " << time;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
}

TEST(TestClock, TicksAndWallTimeMoveOnlyWhenAdvanced) {
  KxInstallTestClock();
  ASSERT_TRUE(KxTestClockInstalled());
  const SYSTEMTIME start{2021, 6, 0, 15, 10, 20, 30, 400};
  ASSERT_TRUE(KxSetTestClockSystemTime(&start));
  const ULONGLONG ticks = GetTickCount64();
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2021);
  // The start time was given with weekday 0, so the 2 for Tuesday was worked out from the date.
  EXPECT_EQ(now.wDayOfWeek, 2);
  EXPECT_EQ(now.wSecond, 30);
  EXPECT_EQ(now.wMilliseconds, 400);
  EXPECT_EQ(GetTickCount64(), ticks);

  // 30.400 s plus 1.700 s is 32.100 s, so the milliseconds have to carry into the seconds.
  KxAdvanceTestClock(1700);
  EXPECT_EQ(GetTickCount64(), ticks + 1700);
  EXPECT_EQ(GetTickCount(), DWORD(ticks + 1700));
  GetSystemTime(&now);
  EXPECT_EQ(now.wSecond, 32);
  EXPECT_EQ(now.wMilliseconds, 100);
  FILETIME file_time{};
  GetSystemTimeAsFileTime(&file_time);
  SYSTEMTIME from_file{};
  FileTimeToSystemTime(&file_time, &from_file);
  EXPECT_EQ(from_file.wMilliseconds, 100);
}

TEST(TestClock, TickCountStaysMonotonicAfterUninstall) {
  KxInstallTestClock();
  // A year of ticks puts the test clock far ahead of the real one. Simply going back to the real
  // count on uninstall would make time jump backwards.
  KxAdvanceTestClock(1000ull * 3600 * 24 * 365);
  const ULONGLONG advanced = GetTickCount64();
  KxUninstallTestClock();
  EXPECT_FALSE(KxTestClockInstalled());
  EXPECT_GE(GetTickCount64(), advanced);
}

TEST(TestClock, SleepEndsWhenClockPassesItsDeadlineNotInRealTime) {
  KxInstallTestClock();
  std::atomic<bool> woke{false};
  HANDLE sleeper = StartThread([&] {
    Sleep(60000);
    woke = true;
    return DWORD(0);
  });
  // The clock must not move before the sleep has begun, or the deadline would be reckoned from the
  // moved clock and the two advances would not reach it.
  ASSERT_TRUE(KxWaitForTestClockWaiter(60000, kJoinMs));
  KxAdvanceTestClock(59999);
  // The sleep has looked at the moved clock and sleeps on.
  EXPECT_TRUE(KxWaitForTestClockWaiter(60000, kJoinMs)) << "the sleep ended before its deadline";
  EXPECT_EQ(WaitForSingleObject(sleeper, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(woke);
  // This last millisecond brings the total to exactly 60000, so reaching the deadline is enough to
  // wake the sleep.
  KxAdvanceTestClock(1);
  // Well before the 60 s a real-time sleep would take.
  ASSERT_TRUE(KxJoinThread(sleeper, kJoinMs));
  EXPECT_TRUE(woke);
  EXPECT_FALSE(KxWaitForTestClockWaiter(60000, 0)) << "the ended sleep is no waiter";
  CloseHandle(sleeper);
}

TEST(TestClock, AWaiterIsPickedByItsTimeOutAndSeenAgainOnlyOnceItLookedAtTheMovedClock) {
  KxInstallTestClock();
  EXPECT_FALSE(KxWaitForTestClockWaiter(5000, 0));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The starting value is neither WAIT_TIMEOUT nor WAIT_OBJECT_0, so a wait that never returned
  // cannot look like a result.
  std::atomic<DWORD> results[2] = {0xDEAD, 0xDEAD};
  HANDLE threads[2];
  const DWORD timeouts[2] = {5000, 9000};
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value because the loop changes it while the threads are starting.
    threads[i] = StartThread([&, i] {
      results[i] = WaitForSingleObject(event, timeouts[i]);
      return DWORD(0);
    });
  }
  ASSERT_TRUE(KxWaitForTestClockWaiter(5000, kJoinMs));
  ASSERT_TRUE(KxWaitForTestClockWaiter(9000, kJoinMs));
  EXPECT_FALSE(KxWaitForTestClockWaiter(7000, 0)) << "no wait began with that time-out";
  KxAdvanceTestClock(5000);
  // The shorter wait ends; the longer one looks at the clock and waits on.
  ASSERT_TRUE(KxJoinThread(threads[0], kJoinMs));
  EXPECT_EQ(results[0], WAIT_TIMEOUT);
  // The longer wait has 4000 ms left but is still found under 9000, the time-out it began with.
  EXPECT_TRUE(KxWaitForTestClockWaiter(9000, kJoinMs));
  EXPECT_FALSE(KxWaitForTestClockWaiter(5000, 0));
  ASSERT_TRUE(SetEvent(event));
  ASSERT_TRUE(KxJoinThread(threads[1], kJoinMs));
  EXPECT_EQ(results[1], WAIT_OBJECT_0);
  EXPECT_FALSE(KxWaitForTestClockWaiter(9000, 0));
  for (HANDLE handle : {threads[0], threads[1], event}) CloseHandle(handle);
}

TEST(TestClock, UninstallEndsPendingTestClockWaits) {
  KxInstallTestClock();
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> result{0xDEAD};
  HANDLE waiter = StartThread([&] {
    result = WaitForSingleObject(event, 3600000);
    return DWORD(0);
  });
  // Uninstalling before the wait is registered would leave the thread waiting a real hour.
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, kJoinMs));
  KxUninstallTestClock();
  ASSERT_TRUE(KxJoinThread(waiter, kJoinMs));
  EXPECT_EQ(result, WAIT_TIMEOUT);
  CloseHandle(waiter);
  CloseHandle(event);
}

TEST(TestClock, PollsCountOnlyWhileMarkedOnTheTestClockAndApartFromWaiters) {
  EXPECT_FALSE(KxBeginTestClockPoll());  // nothing to count on the real clock
  EXPECT_FALSE(KxWaitForTestClockPolls(1, 0));
  KxInstallTestClock();
  ASSERT_TRUE(KxBeginTestClockPoll());
  EXPECT_TRUE(KxWaitForTestClockPolls(1, 0));
  EXPECT_FALSE(KxWaitForTestClockPolls(2, 0));
  EXPECT_FALSE(KxWaitForTestClockWaiters(1, 0)) << "a poll is no parked waiter";
  KxEndTestClockPoll();
  EXPECT_FALSE(KxWaitForTestClockPolls(1, 0));

  // A test waiting for the mark is woken by it, not by its own time-out.
  std::atomic<bool> counted{false}, release{false};
  HANDLE poller = StartThread([&] {
    counted = KxBeginTestClockPoll();
    while (!release) std::this_thread::yield();
    if (counted) KxEndTestClockPoll();
    return DWORD(0);
  });
  // Measured on the steady clock, because the test clock stands still here.
  const auto real_start = std::chrono::steady_clock::now();
  const bool seen = KxWaitForTestClockPolls(1, kJoinMs);
  const auto waited = std::chrono::steady_clock::now() - real_start;
  // Released before any assertion can leave the test, since the poller refers to locals of this
  // function and spins until it is told to stop.
  release = true;
  ASSERT_TRUE(KxJoinThread(poller, kJoinMs));
  CloseHandle(poller);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(counted);
  // Returning within half the limit shows that the mark woke the wait, and not its own time-out.
  EXPECT_LT(waited, std::chrono::milliseconds(kJoinMs / 2));
  EXPECT_FALSE(KxWaitForTestClockPolls(1, 0));
}

TEST(RealClock, ShortSleepTakesAtLeastItsLength) {
  const ULONGLONG before = GetTickCount64();
  const auto real_start = std::chrono::steady_clock::now();
  Sleep(30);
  EXPECT_GE(std::chrono::steady_clock::now() - real_start, std::chrono::milliseconds(30));
  // The tick count is in whole milliseconds, so one less than the sleep is allowed here, while the
  // steady clock must show the full 30.
  EXPECT_GE(GetTickCount64() - before, 29u);
}

}  // namespace
