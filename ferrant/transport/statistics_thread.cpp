/*
 * Estimates how far a running call has come and, at its end, folds the call's times into the
 * function's statistics. The constructor takes the first estimate on the caller's thread; later
 * ones come from Run, on the offered thread or a new one. Finish is reached through Run, or
 * through Stop when no rounds thread was obtained, so a call is not recorded twice. StartRounds
 * and Stop share plain flags without a lock and therefore belong to one calling thread.
 */
#include "transport/statistics_thread.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "kx/clock.h"
#include "kx/format.h"
#include "kx/hresult.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "support/logger.h"
#include "transport/event_name.h"
#include "transport/reusable_thread.h"

namespace {

constexpr DWORD kJoinMilliseconds = 5000;

}  // namespace

int RoundPercent(double value) { return static_cast<int>(std::lround(value)); }

TStatisticsThread::TStatisticsThread(TFunctionStatistics& statistics, const void* owner, TReusableThread* runner,
                                     HANDLE callEnded)
    : statistics_(statistics), callEnded_(callEnded), owner_(owner), offeredRunner_(runner) {
  previousExecutionTime_ = statistics.LastExecutionTime;
  previousTimeToFirstByte_ = statistics.TimeToFirstByte;
  start_ = GetTickCount64();
  Estimate(start_);
}

TStatisticsThread::~TStatisticsThread() {
  Stop();
  if (traceEvent_) CloseHandle(traceEvent_);
  if (stopEvent_) CloseHandle(stopEvent_);
}

DWORD TStatisticsThread::MillisecondsToNextRound() const {
  if (roundsStarted_ || stopped_) return INFINITE;
  const uint64_t now = GetTickCount64();
  // The due time is fixed from the start: asked 30 ms into the call this gives 70, at 130 ms it
  // gives 0. Comparing first keeps the unsigned subtraction from wrapping.
  const uint64_t due = start_ + kRoundMilliseconds;
  return now >= due ? 0 : static_cast<DWORD>(due - now);
}

void TStatisticsThread::StartRounds() {
  if (roundsStarted_ || stopped_) return;
  // Set before anything can fail, so a failed start is not retried and MillisecondsToNextRound
  // answers INFINITE instead of a repeated 0.
  roundsStarted_ = true;
  // The events exist only for calls that outlast their first round.
  const auto tick = static_cast<unsigned long long>(GetTickCount64());
  const auto pid = static_cast<unsigned>(GetCurrentProcessId());
  // CreateEventW opens an existing event when the name is taken, so tick, process id and owner
  // address keep the events of different calls apart.
  traceEvent_ = CreateEventW(nullptr, FALSE, FALSE,
                             KxFormat(u"_Kx_QuillonTrace%llu_%u%s_%p", tick, pid, statistics_.FunctionName.c_str(), owner_)
                                 .c_str());
  stopEvent_ = CreateEventW(nullptr, FALSE, FALSE, TEventName(u"_KxQuillonProgressThread_", tick, pid, owner_).c_str());
  if (!traceEvent_ || !stopEvent_) {
    LogError(u"TStatisticsThread failed: cannot start the thread");
    return;
  }
  // When the offered thread does not take the work, control falls through to a thread of its own.
  // The ticket names this run for the wait in Stop.
  if (offeredRunner_ && offeredRunner_->TryRun([this] { Run(); }, runnerTicket_)) {
    runner_ = offeredRunner_;
    return;
  }
  thread_ = CreateThread(nullptr, 0, &TStatisticsThread::ThreadProc, this, 0, nullptr);
  if (!thread_) LogError(u"TStatisticsThread failed: cannot start the thread");
}

void TStatisticsThread::Stop() {
  // Lets the destructor call Stop again after the caller already did, without recording the call a
  // second time.
  if (stopped_) return;
  stopped_ = true;
  if (runner_) {
    SetEvent(stopEvent_);
    // The rounds use this object: it cannot be left behind as a thread of its own could be.
    while (!runner_->WaitForEnd(runnerTicket_, kJoinMilliseconds))
      LogError(u"TStatisticsThread has not ended after its stop; still waiting");
    runner_ = nullptr;
    return;
  }
  if (thread_) {
    SetEvent(stopEvent_);
    // A thread that does not end in time is reported by the join and left alone; its handle
    // stays open so the object it uses is never reached through a reused handle.
    if (KxJoinThread(thread_, kJoinMilliseconds)) CloseHandle(thread_);
    thread_ = nullptr;
    return;
  }
  // No rounds thread ran: the call ends here, as the thread would have ended it.
  const uint64_t now = GetTickCount64();
  if (!statistics_.TimeEstimated) Estimate(now);
  Finish(now);
}

DWORD TStatisticsThread::ThreadProc(void* self) {
  static_cast<TStatisticsThread*>(self)->Run();
  return 0;
}

void TStatisticsThread::Run() {
  SetThreadLogTag(u"TStatisticsThread");
  try {
    LogDebug(u"Starting StatisticsThread");
    for (;;) {
      // The estimate is stored before the event is set, so a caller woken by it reads the new
      // percentage.
      Estimate(GetTickCount64());
      SetEvent(traceEvent_);
      const HANDLE ends[2] = {stopEvent_, callEnded_};
      // The time-out is what paces the rounds. A null handle would make the whole wait fail, so
      // callEnded_ is counted in only when it was given.
      const DWORD woken = WaitForMultipleObjects(callEnded_ ? 2 : 1, ends, FALSE, kRoundMilliseconds);
      if (woken == WAIT_OBJECT_0 || woken == WAIT_OBJECT_0 + 1) {
        LogDebug(u"Terminate Call-Back Event received");
        if (!statistics_.TimeEstimated) Estimate(GetTickCount64());
        break;
      }
      if (KxThreadStopRequested()) break;
    }
    Finish(GetTickCount64());
  } catch (const std::exception& error) {
    LogException(u"TStatisticsThread failed:", error);
  }
  ClearThreadLogTag();
}

void TStatisticsThread::Estimate(uint64_t now) {
  if (!statistics_.TimeEstimated) {
    // The lower bound of 1 avoids a division by zero while the expected size is still 0.
    const double total = static_cast<double>(std::max<uint64_t>(1, statistics_.BytesTotal.load()));
    percent_ = RoundPercent(static_cast<double>(statistics_.TransferredBytes()) / total * 100.0);
    return;
  }
  const uint64_t received = statistics_.BytesReceived.load();
  if (!firstByteSeen_ && received > 0) {
    firstByteSeen_ = true;
    firstByteTime_ = now;
  }
  // The share of the call until its first byte, as measured last time, is estimated by time;
  // the rest by the bytes received against the bytes expected.
  int threshold = 50;
  // If the last call took 400 ms with its first byte at 100 ms, the threshold is 25. At 60 ms the
  // estimate is then 15 by time; past the threshold, with half the bytes received, it is 25 + 38 =
  // 63.
  if (previousExecutionTime_ != 0)
    threshold = RoundPercent(static_cast<double>(previousTimeToFirstByte_) /
                             static_cast<double>(std::max<uint64_t>(previousExecutionTime_, 1)) * 100.0);
  int percent = 0;
  // Without an earlier time the byte branch is taken at once: the estimate starts at 50, and 40
  // percent of the bytes make it 70.
  const int byTime = previousExecutionTime_ == 0
                         ? threshold
                         : RoundPercent(static_cast<double>(now - start_) /
                                        static_cast<double>(std::max<uint64_t>(previousExecutionTime_, 1)) * 100.0);
  if (byTime < threshold) {
    percent = byTime;
  } else {
    const double total = static_cast<double>(std::max<uint64_t>(1, statistics_.BytesTotal.load()));
    const int share = RoundPercent(static_cast<double>(received) / total * 100.0);
    percent = threshold + RoundPercent((1.0 - threshold / 100.0) * share);
  }
  percent_ = std::clamp(percent, 0, kMaxEstimate);
}

void TStatisticsThread::Finish(uint64_t now) {
  TFunctionStatistics& s = statistics_;
  s.LastExecutionTime = now - start_;
  // The first byte is dated by the round that noticed it. When none did, the whole duration is
  // stored, which puts the next call's threshold at 100 and leaves its estimate to time alone.
  s.TimeToFirstByte = firstByteSeen_ ? firstByteTime_ - start_ : s.LastExecutionTime;
  s.LastCallTime = s.LastExecutionTime;
  s.TotalTime += s.LastExecutionTime;
  // Must be tested before the count goes up, or the first call would not be recognised.
  if (s.Calls == 0) s.FirstCallTime = s.LastExecutionTime;
  s.Calls += 1;
  s.AverageTime = static_cast<uint64_t>(
      std::llround(static_cast<double>(s.TotalTime) / static_cast<double>(std::max<uint64_t>(s.Calls, 1))));
}
