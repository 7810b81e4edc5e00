/*
 * Runs cache sweeps on a background thread that sleeps until it is woken or told to stop. Run
 * checks that a sweep is due and none is pending, raises running_ and sets the wake event; Loop
 * then makes one attempt, which needs the cross-process lock before it measures the disk and
 * sweeps. lock_ guards the settings and is held for the whole sweep, so Run, IsRunning and the
 * setters wait until it ends. Start must come before Run, as it creates the events.
 */
#include "runtime/cache/cache_worker.h"

#include "kx/com/activation.h"
#include "kx/thread.h"
#include "runtime/constants/module_values.h"
#include "runtime/cache/cache_marker.h"
#include "runtime/cache/cache_settings.h"
#include "runtime/cache/cache_stop.h"
#include "runtime/cache/cache_sweep.h"
#include "runtime/log/log_record.h"
#include "runtime/system/cache_folder.h"
#include "runtime/system/disk_space.h"

namespace {

void Log(const char* method, const WCHAR* text) {
  CLogRecord record(method, true, true, false, nullptr, g_pLogMQ);
  record.AddMsg(text);
}

}  // namespace

CCacheWorker::CCacheWorker() = default;

CCacheWorker::~CCacheWorker() {
  // Closing the handle does not end a thread. None can still be waiting on these events, since a
  // running thread holds a reference that keeps this destructor from running.
  if (thread_) CloseHandle(thread_);
  if (stopEvent_) CloseHandle(stopEvent_);
  if (wakeEvent_) CloseHandle(wakeEvent_);
}

HRESULT CCacheWorker::Start() {
  // Both events reset themselves: one SetEvent releases one wait, and a wake set while the thread
  // is busy stays pending until its next wait.
  stopEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  wakeEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!stopEvent_ || !wakeEvent_) return E_OUTOFMEMORY;
  std::lock_guard lock(lock_);
  return StartThread() ? S_OK : E_OUTOFMEMORY;
}

// Called with lock_ held, on a worker already owned by a shared_ptr, which shared_from_this
// requires.
bool CCacheWorker::StartThread() {
  // The thread keeps the worker alive for as long as it runs.
  auto* keep = new std::shared_ptr<CCacheWorker>(shared_from_this());
  thread_ = CreateThread(nullptr, 0, &CCacheWorker::ThreadProc, keep, 0, nullptr);
  if (thread_) return true;
  // Without a thread, ThreadProc never takes over this reference, so it is freed here.
  delete keep;
  return false;
}

DWORD CCacheWorker::ThreadProc(LPVOID parameter) {
  // Takes ownership of the reference; its release at the end may destroy the worker on this
  // thread.
  std::unique_ptr<std::shared_ptr<CCacheWorker>> keep(static_cast<std::shared_ptr<CCacheWorker>*>(parameter));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  (*keep)->Loop();
  CoUninitialize();
  return 0;
}

void CCacheWorker::Loop() {
  const HANDLE events[] = {stopEvent_, wakeEvent_};
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    // With both events set the wait reports the lower index, so stop (0) wins over wake (1). A
    // failed wait also ends the loop.
    if (woken != WAIT_OBJECT_0 + 1 || KxThreadStopRequested()) break;
    SweepAttempt();
    running_ = 0;
  }
  Log("CCacheMgr::WorkingThread", u"\n\n Exit working thread\n\n");
  running_ = 0;
}

void CCacheWorker::SweepAttempt() {
  if (!sweepLock_.TryAcquire()) {
    Log("CCacheMgr::WorkingThread", u"\n\n Another process is sweeping the cache \n\n");
    return;
  }
  SweepUnderLock();
  sweepLock_.Release();
}

void CCacheWorker::SweepUnderLock() {
  std::lock_guard lock(lock_);
  const CBstr setting = Global::GetCacheFolderSetting();
  CBstr folder;
  if (FAILED(Global::GetCacheFolder(allowUpdate_ != 0, folder))) return;
  ULARGE_INTEGER available{}, total{};
  if (!Global::Kx_GetDiskFreeSpace(&available, &total, folder, nullptr)) return;
  ULONGLONG limit = 0;
  if (!CacheManager::SizeLimitBytes(ModuleClientSettings(), total.QuadPart, &limit)) return;

  running_ = 1;
  if (CacheManager::MaySweepFolder(setting, folder)) {
    const CCacheSweepResult result =
        SweepCacheFolder(folder, limit, currentTest_, CacheManager::NowSeconds(), &CacheThreadStopRequested);
    // A sweep cut short by a stop has not done its work: the next manager may try again.
    if (result.stopped) return;
  }
  // Also reached when MaySweepFolder refuses the folder; the early returns above leave the stored
  // time alone.
  CacheManager::StoreLastRunTime(ModuleClientSettings(), CacheManager::NowSeconds());
}

HRESULT CCacheWorker::Run() {
  std::lock_guard lock(lock_);
  if (!CacheManager::IsTimeToManage(ModuleClientSettings(), CacheManager::NowSeconds())) {
    Log("CCacheMgr::Run", u"\n\n IsTimeToManage returns false \n\n");
    return S_FALSE;
  }
  Log("CCacheMgr::Run", u"\n\n IsTimeToManager returns true \n\n");
  if (running_) {
    Log("CCacheMgr::Run", u"\n\n Manager process is already running \n\n");
    return S_FALSE;
  }
  // A zero timeout only probes: a thread handle is signalled once its thread has ended.
  if (!thread_ || WaitForSingleObject(thread_, 0) == WAIT_OBJECT_0) {
    if (thread_) CloseHandle(thread_);
    thread_ = nullptr;
    if (!StartThread()) {
      Log("CCacheMgr::Run", u"\n\n Can't create working thread \n\n");
      return E_OUTOFMEMORY;
    }
  }
  // The flag goes up before the wake: a quick attempt (another process sweeping) could otherwise
  // end and clear it first, leaving it set for good and every later request refused.
  running_ = 1;
  SetEvent(wakeEvent_);
  return S_OK;
}

LONG CCacheWorker::IsRunning() {
  std::lock_guard lock(lock_);
  return running_;
}

void CCacheWorker::SetUpdateRegistry(LONG allowUpdate) {
  std::lock_guard lock(lock_);
  allowUpdate_ = allowUpdate;
}

void CCacheWorker::SetCurrentTest(const CBstr& path) {
  std::lock_guard lock(lock_);
  currentTest_ = path;
}

bool CCacheWorker::Stop(DWORD timeoutMs) {
  // Not under the lock: a sweep holds it until it sees the stop request.
  HANDLE thread = thread_;
  bool ended = true;
  if (thread) {
    // The request is what a running sweep polls; the event below wakes a thread that is idle in
    // its wait.
    KxRequestThreadStop(thread);
    SetEvent(stopEvent_);
    ended = KxJoinThread(thread, timeoutMs);
    if (!ended) Log("CCacheMgr::Release", u"\n\n The working thread has not ended; it stops at its next file \n\n");
  }
  running_ = 0;
  return ended;
}
