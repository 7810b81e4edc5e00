// TReusableThread: one thread kept by a transport object for its successive jobs (the worker of
// each call, the estimate that runs beside it), so that a call does not pay for starting and
// ending a thread. A job is taken only while the thread is idle: a caller whose job is refused
// runs it on a thread of its own, so a job that is slow to end never holds up the next one.
//
//   uint64_t ticket = 0;
//   if (!runner.TryRun([this] { Run(); }, ticket)) ... start a thread of its own ...
//   ... runner.WaitForEnd(ticket, 30000) ...
//
// A job's end can be told through an event that the thread sets once the job is over and its end
// recorded: a caller woken by it then finds WaitForEnd already satisfied, rather than sleeping
// again until the thread has done its bookkeeping.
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
  // When taken, the thread owns `endSignal` (if any): it sets and closes it after the job's end
  // is recorded. Give it a handle of its own (DuplicateHandle): the job's owner may be gone then.
  // When refused, `endSignal` stays the caller's.
  bool TryRun(std::function<void()> job, uint64_t& ticket, HANDLE endSignal = nullptr);
  // Waits in real time (not on the platform clock: tests that hold the clock still must not hang
  // here) until the ticket's job has returned; true when it has.
  bool WaitForEnd(uint64_t ticket, uint32_t milliseconds);
  // True once the ticket's job has returned and its end signal, if it had one, is set. Takes no
  // lock, for a caller that watches for the end.
  bool EndTold(uint64_t ticket) const { return told_.load() >= ticket; }
  // Jobs taken so far, for tests.
  uint64_t JobsTaken() const;

 private:
  static DWORD ThreadProc(void* self);
  void Loop();

  mutable std::mutex lock_;
  std::condition_variable jobArrived_;
  std::condition_variable jobEnded_;
  std::function<void()> job_;
  HANDLE endSignal_ = nullptr;  // the current job's, set once its end is recorded
  bool busy_ = false;
  bool stopping_ = false;
  // Set with a new job or the stop, for the watch between jobs, which reads it without the lock.
  std::atomic<bool> pending_{false};
  const std::chrono::microseconds nextJobWatch_{0};
  uint64_t taken_ = 0;
  uint64_t ended_ = 0;
  std::atomic<uint64_t> told_{0};  // the last job whose end signal is set
  HANDLE thread_ = nullptr;
};
