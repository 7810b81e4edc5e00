// A tiny shared library whose initialiser runs, as every initialiser does, under the dynamic
// loader's lock: it starts a thread whose very first wait blocks, then wakes and joins it. A wait
// that needed the loader's lock while holding the platform's own would deadlock the load.
#include <chrono>
#include <thread>

#include "kx/hresult.h"
#include "kx/sync.h"
#include "kx/thread.h"

namespace {

HANDLE g_event = nullptr;

DWORD FirstWait(LPVOID) { return WaitForSingleObject(g_event, INFINITE); }

struct WakeUnderTheLoadersLock {
  DWORD result = WAIT_FAILED;
  WakeUnderTheLoadersLock() {
    g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, &FirstWait, nullptr, 0, nullptr);
    if (!g_event || !thread) return;
    // Long enough for the thread to block in its wait before it is woken.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SetEvent(g_event);
    if (KxJoinThread(thread, 20000)) GetExitCodeThread(thread, &result);
    CloseHandle(thread);
    CloseHandle(g_event);
  }
};

WakeUnderTheLoadersLock g_woken;

}  // namespace

extern "C" DWORD KxLoaderLockWaitResult() { return g_woken.result; }
