// TStatisticsThread: estimates one call's progress every 100 ms from the function's earlier
// calls. The round at the start is taken by the constructor, for the caller to report at once;
// the later rounds run on a thread that the caller starts once the first of them is due
// (MillisecondsToNextRound, StartRounds), and set the trace event after each round so that the
// waiting caller can report the estimate. A call that ends within one round makes no thread and
// no event at all. When stopped it records the call's times in the function's statistics. Times
// come from the monotonic platform clock.
//
//   TStatisticsThread statistics(stats, owner, &keptThread, callEnded);
//   report statistics.EstimatedPercent(); wait for the call's end, ... with
//   statistics.MillisecondsToNextRound(), and for TraceEvent() once it exists;
//   on a time-out: statistics.StartRounds();   at the end: statistics.Stop();
#pragma once

#include <atomic>
#include <cstdint>

#include "kx/handle.h"
#include "transport/function_statistics.h"

class TReusableThread;

class TStatisticsThread {
 public:
  // Takes the first round (EstimatedPercent then holds it). The rounds thread runs on the
  // reusable thread when one is given and idle, else on a thread of its own. owner only names
  // the events. Once started, the estimate also ends by itself, recording the call, when
  // callEnded (the worker's end, when given) is set: the caller's Stop then finds it done.
  TStatisticsThread(TFunctionStatistics& statistics, const void* owner, TReusableThread* runner = nullptr,
                    HANDLE callEnded = nullptr);
  // Stops and joins the thread when that was not done.
  ~TStatisticsThread();
  TStatisticsThread(const TStatisticsThread&) = delete;
  TStatisticsThread& operator=(const TStatisticsThread&) = delete;

  // Set (auto-reset) after every round of the rounds thread; null until StartRounds.
  HANDLE TraceEvent() const { return traceEvent_; }
  int EstimatedPercent() const { return percent_.load(); }
  // Until the next round is due on the platform clock while the rounds thread has not started
  // (0 when it is due); INFINITE once it runs or the estimate has ended.
  DWORD MillisecondsToNextRound() const;
  // Starts the rounds thread, whose first round is taken at once; does nothing when it runs
  // already or the estimate has ended.
  void StartRounds();
  // Ends the estimate, waiting for its thread if it started; the function's times are updated
  // when this returns.
  void Stop();

  static constexpr int kRoundMilliseconds = 100;
  static constexpr int kMaxEstimate = 96;

 private:
  static DWORD ThreadProc(void* self);
  void Run();
  void Estimate(uint64_t now);
  void Finish(uint64_t now);

  TFunctionStatistics& statistics_;
  std::atomic<int> percent_{0};
  HANDLE traceEvent_ = nullptr;
  HANDLE stopEvent_ = nullptr;
  HANDLE callEnded_ = nullptr;  // not owned
  const void* owner_ = nullptr;  // names the events
  HANDLE thread_ = nullptr;
  TReusableThread* runner_ = nullptr;  // the reusable thread the rounds run on, if any
  TReusableThread* offeredRunner_ = nullptr;
  bool roundsStarted_ = false;  // the thread has been started, or could not be
  bool stopped_ = false;
  uint64_t runnerTicket_ = 0;
  uint64_t start_ = 0;
  uint64_t firstByteTime_ = 0;
  bool firstByteSeen_ = false;
  // Figures of the earlier calls, taken at the start so the running call cannot disturb them.
  uint64_t previousExecutionTime_ = 0;
  uint64_t previousTimeToFirstByte_ = 0;
};

// Round to nearest of a non-negative ratio in percent.
int RoundPercent(double value);
