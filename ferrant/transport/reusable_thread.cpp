#include "transport/reusable_thread.h"

#include <chrono>
#include <exception>
#include <utility>

#include "kx/sync.h"
#include "kx/thread.h"
#include "support/logger.h"
#include "transport/brief_watch.h"

namespace {

// How long the destructor waits (real time) before it reports a thread that has not ended; it
// then goes on waiting, since the thread still uses the object.
constexpr DWORD kJoinReportMilliseconds = 30000;

}  // namespace

TReusableThread::~TReusableThread() {
  HANDLE thread = nullptr;
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
    thread = thread_;
  }
  pending_.store(true);  // ends a watch for the next job
  jobArrived_.notify_all();
  if (!thread) return;
  KxRequestThreadStop(thread);  // a job that checks for a stop request ends early
  while (!KxJoinThread(thread, kJoinReportMilliseconds)) LogError(u"A reusable thread has not ended; still waiting");
  CloseHandle(thread);
}

bool TReusableThread::TryRun(std::function<void()> job, uint64_t& ticket, HANDLE endSignal) {
  {
    std::lock_guard hold(lock_);
    if (busy_ || stopping_) return false;
    if (!thread_) {
      // The platform's CreateThread returns once the thread runs; the thread then waits for this
      // lock before it looks for a job.
      thread_ = CreateThread(nullptr, 0, &TReusableThread::ThreadProc, this, 0, nullptr);
      if (!thread_) return false;
    }
    busy_ = true;
    job_ = std::move(job);
    endSignal_ = endSignal;
    ticket = ++taken_;
    pending_.store(true);
  }
  jobArrived_.notify_one();
  return true;
}

bool TReusableThread::WaitForEnd(uint64_t ticket, uint32_t milliseconds) {
  std::unique_lock hold(lock_);
  return jobEnded_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return ended_ >= ticket; });
}

uint64_t TReusableThread::JobsTaken() const {
  std::lock_guard hold(lock_);
  return taken_;
}

DWORD TReusableThread::ThreadProc(void* self) {
  static_cast<TReusableThread*>(self)->Loop();
  return 0;
}

void TReusableThread::Loop() {
  for (;;) {
    std::function<void()> job;
    HANDLE endSignal = nullptr;
    KxWatchBriefly([&] { return pending_.load(); }, nextJobWatch_);
    {
      std::unique_lock hold(lock_);
      jobArrived_.wait(hold, [&] { return stopping_ || static_cast<bool>(job_); });
      if (!stopping_) pending_.store(false);  // the job is taken; a stop stays marked
      if (!job_) return;  // stopping, nothing left to run
      job = std::move(job_);
      job_ = nullptr;
      endSignal = std::exchange(endSignal_, nullptr);
    }
    try {
      job();
    } catch (const std::exception& error) {
      LogException(u"A job of a reusable thread failed:", error);
    } catch (...) {
      LogError(u"A job of a reusable thread failed");
    }
    // The job's captures go before its end is told: the owner may free what they refer to then.
    job = nullptr;
    uint64_t ended = 0;
    {
      std::lock_guard hold(lock_);
      busy_ = false;
      ended = ++ended_;
    }
    jobEnded_.notify_all();
    // Told last: whoever wakes on the signal finds the job's end already recorded.
    if (endSignal) {
      SetEvent(endSignal);
      CloseHandle(endSignal);
    }
    told_.store(ended);
  }
}
