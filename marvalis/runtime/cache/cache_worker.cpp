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
  if (m_thread) CloseHandle(m_thread);
  if (m_stopEvent) CloseHandle(m_stopEvent);
  if (m_wakeEvent) CloseHandle(m_wakeEvent);
}

HRESULT CCacheWorker::Start() {
  m_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!m_stopEvent || !m_wakeEvent) return E_OUTOFMEMORY;
  std::lock_guard lock(m_lock);
  return StartThread() ? S_OK : E_OUTOFMEMORY;
}

bool CCacheWorker::StartThread() {
  // The thread keeps the worker alive for as long as it runs.
  auto* keep = new std::shared_ptr<CCacheWorker>(shared_from_this());
  m_thread = CreateThread(nullptr, 0, &CCacheWorker::ThreadProc, keep, 0, nullptr);
  if (m_thread) return true;
  delete keep;
  return false;
}

DWORD CCacheWorker::ThreadProc(LPVOID parameter) {
  std::unique_ptr<std::shared_ptr<CCacheWorker>> keep(static_cast<std::shared_ptr<CCacheWorker>*>(parameter));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  (*keep)->Loop();
  CoUninitialize();
  return 0;
}

void CCacheWorker::Loop() {
  const HANDLE events[] = {m_stopEvent, m_wakeEvent};
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0 + 1 || KxThreadStopRequested()) break;
    SweepAttempt();
    m_running = 0;
  }
  Log("CCacheMgr::WorkingThread", u"\n\n Exit working thread\n\n");
  m_running = 0;
}

void CCacheWorker::SweepAttempt() {
  if (!m_sweepLock.TryAcquire()) {
    Log("CCacheMgr::WorkingThread", u"\n\n Another process is sweeping the cache \n\n");
    return;
  }
  SweepUnderLock();
  m_sweepLock.Release();
}

void CCacheWorker::SweepUnderLock() {
  std::lock_guard lock(m_lock);
  const CBstr setting = Global::GetCacheFolderSetting();
  CBstr folder;
  if (FAILED(Global::GetCacheFolder(m_allowUpdate != 0, folder))) return;
  ULARGE_INTEGER available{}, total{};
  if (!Global::Kx_GetDiskFreeSpace(&available, &total, folder, nullptr)) return;
  ULONGLONG limit = 0;
  if (!CacheManager::SizeLimitBytes(ModuleClientSettings(), total.QuadPart, &limit)) return;

  m_running = 1;
  if (CacheManager::MaySweepFolder(setting, folder)) {
    const CCacheSweepResult result =
        SweepCacheFolder(folder, limit, m_currentTest, CacheManager::NowSeconds(), &CacheThreadStopRequested);
    // A sweep cut short by a stop has not done its work: the next manager may try again.
    if (result.stopped) return;
  }
  CacheManager::StoreLastRunTime(ModuleClientSettings(), CacheManager::NowSeconds());
}

HRESULT CCacheWorker::Run() {
  std::lock_guard lock(m_lock);
  if (!CacheManager::IsTimeToManage(ModuleClientSettings(), CacheManager::NowSeconds())) {
    Log("CCacheMgr::Run", u"\n\n IsTimeToManage returns false \n\n");
    return S_FALSE;
  }
  Log("CCacheMgr::Run", u"\n\n IsTimeToManager returns true \n\n");
  if (m_running) {
    Log("CCacheMgr::Run", u"\n\n Manager process is already running \n\n");
    return S_FALSE;
  }
  if (!m_thread || WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0) {
    if (m_thread) CloseHandle(m_thread);
    m_thread = nullptr;
    if (!StartThread()) {
      Log("CCacheMgr::Run", u"\n\n Can't create working thread \n\n");
      return E_OUTOFMEMORY;
    }
  }
  // The flag goes up before the wake: a quick attempt (another process sweeping) could otherwise
  // end and clear it first, leaving it set for good and every later request refused.
  m_running = 1;
  SetEvent(m_wakeEvent);
  return S_OK;
}

LONG CCacheWorker::IsRunning() {
  std::lock_guard lock(m_lock);
  return m_running;
}

void CCacheWorker::SetUpdateRegistry(LONG allowUpdate) {
  std::lock_guard lock(m_lock);
  m_allowUpdate = allowUpdate;
}

void CCacheWorker::SetCurrentTest(const CBstr& path) {
  std::lock_guard lock(m_lock);
  m_currentTest = path;
}

bool CCacheWorker::Stop(DWORD timeoutMs) {
  // Not under the lock: a sweep holds it until it sees the stop request.
  HANDLE thread = m_thread;
  bool ended = true;
  if (thread) {
    KxRequestThreadStop(thread);
    SetEvent(m_stopEvent);
    ended = KxJoinThread(thread, timeoutMs);
    if (!ended) Log("CCacheMgr::Release", u"\n\n The working thread has not ended; it stops at its next file \n\n");
  }
  m_running = 0;
  return ended;
}
