// The cache manager's state and its sweeping thread. The COM object owns one worker; the thread
// holds the worker too, so a thread that has not ended when the object goes away still finds
// its state intact and ends on its own at its next stop check.
//
// Sweeps of all processes on the machine are kept apart by the lock named kSweepLockName: it is
// taken in one atomic step before a sweep and released after it, and it dies with a process
// that dies while holding it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "kx/process_lock.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CCacheWorker : public std::enable_shared_from_this<CCacheWorker> {
 public:
  static constexpr char16_t kSweepLockName[] = u"_?ACVxpaz?_";
  static constexpr DWORD kStopTimeoutMs = 10000;

  CCacheWorker();
  ~CCacheWorker();
  CCacheWorker(const CCacheWorker&) = delete;
  CCacheWorker& operator=(const CCacheWorker&) = delete;

  // Makes the stop and wake events and starts the thread. E_OUTOFMEMORY when either fails.
  [[nodiscard]] HRESULT Start();

  // Wakes the thread for a sweep when one is due and none is under way: S_OK when requested,
  // S_FALSE when not, E_OUTOFMEMORY when an ended thread cannot be started again.
  [[nodiscard]] HRESULT Run();
  LONG IsRunning();
  void SetUpdateRegistry(LONG allowUpdate);
  void SetCurrentTest(const CBstr& path);

  // Asks the thread to stop and waits for it at most `timeoutMs` of real time. True when it has
  // ended; a thread still sweeping is told to stop at its next file, never killed.
  bool Stop(DWORD timeoutMs = kStopTimeoutMs);

 private:
  static DWORD ThreadProc(LPVOID parameter);
  [[nodiscard]] bool StartThread();
  void Loop();
  void SweepAttempt();
  void SweepUnderLock();

  std::mutex lock_;  // the members and the whole sweep
  HANDLE stopEvent_ = nullptr;
  HANDLE wakeEvent_ = nullptr;
  HANDLE thread_ = nullptr;
  KxProcessLock sweepLock_{kSweepLockName};  // used by the thread only
  std::atomic<LONG> running_{0};
  LONG allowUpdate_ = 0;
  CBstr currentTest_;
};
