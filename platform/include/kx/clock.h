// The platform clock. Every tick count, sleep and wait time-out goes through it, so that a test
// can install a test clock for the whole process and move time forward by hand.
#pragma once

#include "kx/types.h"

DWORD GetTickCount();      // milliseconds, wraps after 49.7 days
ULONGLONG GetTickCount64();  // milliseconds, monotonic

void GetSystemTime(SYSTEMTIME* utc);
void GetLocalTime(SYSTEMTIME* local);  // host time zone
void GetSystemTimeAsFileTime(FILETIME* utc);
BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Sleep(0) yields. A thread made by CreateThread whose stop was requested (KxRequestThreadStop)
// returns from Sleep at once, so that a stop is never delayed by a long sleep.
void Sleep(DWORD milliseconds);
DWORD SleepEx(DWORD milliseconds, BOOL alertable);  // no APCs: always returns 0

// --- Test clock ---------------------------------------------------------------------------
// While installed, tick counts and wall time come from the test clock and stand still until
// advanced; every wait with a time-out (Sleep, WaitForSingleObject, WaitForMultipleObjects)
// ends when the clock is advanced past its deadline, never in real time. Uninstalling ends the
// pending test-clock waits with their time-out; tick counts then continue from the highest value
// handed out, so they never go back.
void KxInstallTestClock();
void KxUninstallTestClock();
bool KxTestClockInstalled();
void KxAdvanceTestClock(ULONGLONG milliseconds);
// Sets the wall time (UTC) of the installed test clock; FALSE when none is installed or the time is invalid.
BOOL KxSetTestClockSystemTime(const SYSTEMTIME* utc);
// Blocks (in real time, at most real_timeout_ms) until at least `count` threads are waiting on
// the test clock with a time-out. Lets a test advance the clock only once its waiter is parked.
bool KxWaitForTestClockWaiters(int count, DWORD real_timeout_ms);
// Waits that a layer runs itself in short real-time slices against a limit on the platform clock
// (the HTTP layer's socket waits) are counted apart from the waiters above: while the test clock
// is installed, KxBeginTestClockPoll counts the calling thread until KxEndTestClockPoll, and
// returns whether it did (call KxEndTestClockPoll only then). KxWaitForTestClockPolls blocks (in
// real time, at most real_timeout_ms) until at least `count` threads are counted so, letting a
// test advance the clock only once such a limit is running.
bool KxBeginTestClockPoll();
void KxEndTestClockPoll();
bool KxWaitForTestClockPolls(int count, DWORD real_timeout_ms);
