// A tiny shared library whose initialiser runs, as every initialiser does, under the dynamic
// loader's lock: it starts a thread whose very first wait blocks, then wakes and joins it. A wait
// that needed the loader's lock while holding the platform's own would deadlock the load. The
// loading program installs the test clock first, so that the initialiser sees the thread parked
// in its wait before it wakes it.
#include "kx/hresult.h"
#include "kx/sync.h"
#include "kx/test_clock_waiter.h"
#include "kx/thread.h"

namespace {

HANDLE g_event = nullptr;

constexpr DWORD kFirstWaitMs = 3600000;  // ended by the event, never by the test clock

DWORD FirstWait(LPVOID) { return WaitForSingleObject(g_event, kFirstWaitMs); }

struct WakeUnderTheLoadersLock {
  DWORD result = WAIT_FAILED;
  WakeUnderTheLoadersLock() {
    g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, &FirstWait, nullptr, 0, nullptr);
    if (!g_event || !thread) return;
    const bool parked = KxWaitForTestClockWaiter(kFirstWaitMs, 20000);
    SetEvent(g_event);
    if (KxJoinThread(thread, 20000) && parked) GetExitCodeThread(thread, &result);
    CloseHandle(thread);
    CloseHandle(g_event);
  }
};

WakeUnderTheLoadersLock g_woken;

}  // namespace

extern "C" DWORD KxLoaderLockWaitResult() { return g_woken.result; }
