// The purge threads: one per cache, sweeping what has aged, stopped by flag, wake-up and join.
#include <utility>

#include "connection/project_caches.h"
#include "kx/clock.h"
#include "kx/thread.h"
#include "runtime/cache/cache_settings.h"
#include "runtime/system/temp_files.h"

namespace {

// How long a stop waits before it reports a thread that has not ended.
constexpr DWORD kStopReportMs = 5000;
// Sleeps between sweeps: the period is this many times the thread's clean value.
constexpr ULONGLONG kSleepsPerPeriod = 1000;

const WCHAR* const kThreadNames[] = {u"object", u"data", u"list"};

// The clean value in milliseconds; values below 1 are taken as 1, so that a bad setting makes a
// thread sweep often instead of spinning.
DWORD CleanMilliseconds(CProjectCaches::PurgeThread thread) {
  const Global::ModuleValues& values = Global::GetModuleValues();
  const LONG clean = thread == CProjectCaches::kObjectPurge ? values.objectCacheClean
                     : thread == CProjectCaches::kDataPurge ? values.dataCacheClean
                                                            : values.listCacheClean;
  return clean < 1 ? 1u : static_cast<DWORD>(clean);
}

}  // namespace

void CProjectCaches::StartPurgeThread(PurgeThread thread) {
  if (started_[thread] || stop_.load()) return;
  started_[thread] = true;  // never restarted for this object, even when the start fails
  threads_[thread] = CreateThread(nullptr, 0, &PurgeRoutine, &starts_[thread], 0, nullptr);
  if (!threads_[thread]) {
    Global::DebugTrace(u"CProjectData: the %s cache purge thread could not be started.", kThreadNames[thread]);
  }
}

bool CProjectCaches::PurgeThreadStarted(PurgeThread thread) const {
  KxSectionLock lock(projectLock_);
  return threads_[thread] != nullptr;
}

DWORD CProjectCaches::PurgeRoutine(LPVOID parameter) {
  const ThreadStart* start = static_cast<const ThreadStart*>(parameter);
  start->caches->RunPurge(start->thread);
  return 0;
}

void CProjectCaches::RunPurge(PurgeThread thread) {
  while (!stop_.load()) {
    const int64_t now = CacheManager::NowSeconds();
    switch (thread) {
      case kObjectPurge:
        SweepObjects(now);
        break;
      case kDataPurge:
        SweepData(now);
        break;
      case kListPurge:
        SweepLists(now);
        break;
    }
    ++sweeps_[thread];
    // The period, slept in steps of the clean value with the stop flag tested before each; a
    // stop request also cuts the current step short.
    const DWORD clean = CleanMilliseconds(thread);
    const ULONGLONG periodEnd = GetTickCount64() + kSleepsPerPeriod * clean;
    while (!stop_.load() && !KxThreadStopRequested() && GetTickCount64() < periodEnd) Sleep(clean);
  }
}

void CProjectCaches::SweepObjects(int64_t now) {
  const int64_t rate = Global::GetModuleValues().objectCacheRate;
  CDispCache::Dropped dropped;  // released after the locks
  KxSectionLock lock(projectLock_);
  for (auto& table : objectCaches_) table.second->DropAged(now, rate, dropped);
}

void CProjectCaches::StopPurgeThreads() {
  stop_.store(true);
  HANDLE threads[3];
  {
    KxSectionLock lock(projectLock_);
    for (int thread = 0; thread < 3; ++thread) threads[thread] = std::exchange(threads_[thread], nullptr);
  }
  for (int thread = 0; thread < 3; ++thread) {
    if (!threads[thread]) continue;
    KxRequestThreadStop(threads[thread]);
    if (!KxJoinThread(threads[thread], kStopReportMs)) {
      Global::DebugTrace(u"CProjectData: the %s cache purge thread did not stop within %lu ms; waiting for it.",
                         kThreadNames[thread], static_cast<DWORD>(kStopReportMs));
      // It sweeps this object: it must end before the object can go.
      KxJoinThread(threads[thread], INFINITE);
    }
    CloseHandle(threads[thread]);
  }
}
