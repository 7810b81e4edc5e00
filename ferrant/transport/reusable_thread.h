// TReusableThread: one thread kept by a transport object for its successive jobs (the worker of
// each call, the estimate that runs beside it), so that a call does not pay for starting and
// ending a thread. A job is taken only while the thread is idle: a caller whose job is refused
// runs it on a thread of its own, so a job that is slow to end never holds up the next one.
//
//   uint64_t ticket = 0;
//   if (!runner.TryRun([this] { Run(); }, ticket)) ... start a thread of its own ...
//   ... runner.WaitForEnd(ticket, 30000) ...
//
// Jobs must not throw; one that does is logged. The thread is made on first use and joined by
// the destructor, which must not run on the thread itself.
//
// A thread whose jobs come back to back can be told to watch briefly for the next job when one
// ends (see brief_watch.h): a job handed over meanwhile is taken without a sleep and a wake-up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "kx/handle.h"

class TReusableThread {
 public:
  TReusableThread() = default;
  // After each job the thread watches for the next one for up to `nextJobWatch` before it sleeps.
  explicit TReusableThread(std::chrono::microseconds nextJobWatch) : nextJobWatch_(nextJobWatch) {}
  ~TReusableThread();
  TReusableThread(const TReusableThread&) = delete;
  TReusableThread& operator=(const TReusableThread&) = delete;

  // Hands the job to the thread when it is idle (starting it on first use); the ticket then names
  // the job. False when the thread is busy, stopping or cannot be started.
  bool TryRun(std::function<void()> job, uint64_t& ticket);
  // Waits in real time (not on the platform clock: tests that hold the clock still must not hang
  // here) until the ticket's job has returned; true when it has.
  bool WaitForEnd(uint64_t ticket, uint32_t milliseconds);
  // Jobs taken so far, for tests.
  uint64_t JobsTaken() const;

 private:
  static DWORD ThreadProc(void* self);
  void Loop();

  mutable std::mutex lock_;
  std::condition_variable jobArrived_;
  std::condition_variable jobEnded_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stopping_ = false;
  // Set with a new job or the stop, for the watch between jobs, which reads it without the lock.
  std::atomic<bool> pending_{false};
  const std::chrono::microseconds nextJobWatch_{0};
  uint64_t taken_ = 0;
  uint64_t ended_ = 0;
  HANDLE thread_ = nullptr;
};
