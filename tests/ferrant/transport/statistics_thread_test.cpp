/*
 * Drives the progress estimate of a running call on a test clock, so that percentages and recorded
 * times come out exact. Construction takes the first round at once; later rounds are 100 ms apart
 * and run on a rounds thread that StartRounds starts once the first of them is due. Traffic is fed
 * into the statistics between rounds, and Stop ends the estimate and records the call in the same
 * object. That object is declared before the thread in each test and so outlives it.
 */
#include <gtest/gtest.h>

#include "kx/clock.h"
#include "kx/hresult.h"
#include "kx/sync.h"
#include "transport/statistics_thread.h"

namespace {

class StatisticsThreadTest : public testing::Test {
 protected:
  void SetUp() override { KxInstallTestClock(); }

  // Waits for the rounds thread's next round and returns its estimate.
  static int NextRound(TStatisticsThread& thread) {
    EXPECT_NE(thread.TraceEvent(), nullptr) << "the rounds thread runs";
    // Avoids waiting on a null event; -1 matches none of the expected percentages.
    if (!thread.TraceEvent()) return -1;
    EXPECT_EQ(WaitForSingleObject(thread.TraceEvent(), INFINITE), WAIT_OBJECT_0);
    return thread.EstimatedPercent();
  }
  // Lets the next round run after `milliseconds` of clock time. Before the rounds thread runs,
  // nobody waits on the clock: the round becomes due and is started as the waiting caller does.
  static int Advance(TStatisticsThread& thread, ULONGLONG milliseconds) {
    // A finite wait means that the caller still keeps the time; INFINITE here means that the
    // rounds thread does.
    if (thread.MillisecondsToNextRound() != INFINITE) {
      KxAdvanceTestClock(milliseconds);
      EXPECT_EQ(thread.MillisecondsToNextRound(), 0u);
      thread.StartRounds();
    } else {
      // The thread must be waiting on the clock before it moves, or the advance could pass before
      // its wait begins and the round would not come due.
      EXPECT_TRUE(KxWaitForTestClockWaiters(1, 5000));
      KxAdvanceTestClock(milliseconds);
    }
    return NextRound(thread);
  }
};

TEST_F(StatisticsThreadTest, FirstCallShowsHalfThenFollowsBytesButNeverPasses96) {
  TFunctionStatistics stats(u"Login");
  {
    TStatisticsThread thread(stats, &stats);
    EXPECT_EQ(thread.EstimatedPercent(), 50) << "the first round, taken at once";
    EXPECT_EQ(thread.TraceEvent(), nullptr) << "no event before the rounds thread";
    EXPECT_EQ(Advance(thread, 100), 50);
    stats.UpdateTraffic(TFunctionStatistics::Received, 1000, 500);
    // Half is shown before any byte, and the received share fills the other half: 50 + 50 * 500 /
    // 1000 = 75. With all 1000 bytes the sum would be 100, which is held at 96.
    EXPECT_EQ(Advance(thread, 100), 75);
    stats.UpdateTraffic(TFunctionStatistics::Received, 1000, 500);
    EXPECT_EQ(Advance(thread, 100), 96);
    EXPECT_EQ(Advance(thread, 100), 96);
    ASSERT_TRUE(KxWaitForTestClockWaiters(1, 5000));
    thread.Stop();
  }
  EXPECT_EQ(stats.Calls, 1u);
  EXPECT_EQ(stats.LastExecutionTime, 400u);
  // The first bytes arrive at 100 ms but are noticed by the round at 200 ms, and that round's time
  // is recorded.
  EXPECT_EQ(stats.TimeToFirstByte, 200u);
  EXPECT_EQ(stats.FirstCallTime, 400u);
  EXPECT_EQ(stats.AverageTime, 400u);
}

TEST_F(StatisticsThreadTest, LaterCallsEstimateByTimeUntilTheFirstByteShare) {
  TFunctionStatistics stats(u"GetList");
  // Figures of an earlier call, so this one is estimated by time: 100 ms of 1000 is 10 %.
  stats.LastExecutionTime = 1000;
  stats.TimeToFirstByte = 500;  // threshold 50 %
  stats.Calls = 1;
  stats.TotalTime = 1000;
  stats.FirstCallTime = 1000;
  {
    TStatisticsThread thread(stats, &stats);
    EXPECT_EQ(thread.EstimatedPercent(), 0);
    EXPECT_EQ(Advance(thread, 100), 10);
    EXPECT_EQ(Advance(thread, 100), 20);
    stats.UpdateTraffic(TFunctionStatistics::Received, 100, 50);
    EXPECT_EQ(Advance(thread, 100), 30);  // by time until the threshold
    EXPECT_EQ(Advance(thread, 100), 40);
    // At 500 ms the time share reaches the threshold of 50; half the bytes are in, which adds half
    // of the remaining 50.
    EXPECT_EQ(Advance(thread, 100), 50 + 25);
    // The share is not added again on later rounds.
    EXPECT_EQ(Advance(thread, 100), 75);
    ASSERT_TRUE(KxWaitForTestClockWaiters(1, 5000));
    thread.Stop();
  }
  EXPECT_EQ(stats.Calls, 2u);
  EXPECT_EQ(stats.LastExecutionTime, 600u);
  EXPECT_EQ(stats.TimeToFirstByte, 300u);
  // Only the first call sets this; the second adds its 600 ms to the total, and 1600 / 2 gives the
  // average.
  EXPECT_EQ(stats.FirstCallTime, 1000u);
  EXPECT_EQ(stats.TotalTime, 1600u);
  EXPECT_EQ(stats.AverageTime, 800u);
}

TEST_F(StatisticsThreadTest, FileTransfersFollowTheBytesOfTheirDirection) {
  TFunctionStatistics stats(u"UploadFile");
  stats.TimeEstimated = false;
  stats.TrafficDirection = TFunctionStatistics::Sent;
  TStatisticsThread thread(stats, &stats);
  EXPECT_EQ(thread.EstimatedPercent(), 0);
  stats.UpdateTraffic(TFunctionStatistics::Sent, 400, 100);
  EXPECT_EQ(Advance(thread, 100), 25);
  stats.UpdateTraffic(TFunctionStatistics::Sent, 400, 400);
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 5000));
  // The clock has not moved since the last bytes, so no round has seen them and 100 can only come
  // from Stop.
  thread.Stop();  // the final estimate is taken once more when stopped
  EXPECT_EQ(thread.EstimatedPercent(), 100);
}

TEST_F(StatisticsThreadTest, ACallEndingWithinItsFirstRoundIsRecordedWithoutARoundsThread) {
  TFunctionStatistics stats(u"UploadFile");
  stats.TimeEstimated = false;
  stats.TrafficDirection = TFunctionStatistics::Sent;
  {
    TStatisticsThread thread(stats, &stats);
    EXPECT_EQ(thread.EstimatedPercent(), 0) << "the first round is taken at once";
    EXPECT_EQ(thread.MillisecondsToNextRound(), 100u);
    KxAdvanceTestClock(30);
    EXPECT_EQ(thread.MillisecondsToNextRound(), 70u);
    stats.UpdateTraffic(TFunctionStatistics::Sent, 400, 400);
    thread.Stop();
    EXPECT_EQ(thread.EstimatedPercent(), 100) << "the final estimate of a transfer";
    EXPECT_EQ(thread.MillisecondsToNextRound(), INFINITE);
    thread.StartRounds();  // too late: the estimate has ended
    EXPECT_EQ(thread.TraceEvent(), nullptr) << "no rounds thread was started";
  }
  EXPECT_EQ(stats.Calls, 1u);
  EXPECT_EQ(stats.LastExecutionTime, 30u);
  // No round ran after the bytes came, so the final estimate at 30 ms is the first to notice them.
  EXPECT_EQ(stats.TimeToFirstByte, 30u);
}

}  // namespace
