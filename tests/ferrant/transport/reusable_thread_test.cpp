// The kept thread of a transport object: successive jobs on one thread, a busy thread refusing a
// job (whose owner then starts a thread of its own), survival of a failing job, a destructor that
// waits for the job in hand; and the call worker and the estimate run on it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "exchange_test_support.h"
#include "kx/clock.h"
#include "kx/sync.h"
#include "transport/reusable_thread.h"
#include "transport/statistics_thread.h"

namespace {

using namespace std::chrono_literals;
using kxtest::ExchangeTest;
using kxtest::Packet;

// Reached only when something hangs; a wait that succeeds returns earlier, so the size costs a
// passing run nothing.
constexpr uint32_t kLongWait = 10000;

// A job that holds the thread until released.
class HeldJob {
 public:
  std::function<void()> Job() const {
    // The job holds its own copy of the shared future, so it does not depend on this object's
    // lifetime. If a test leaves early without Release, destroying the promise also makes the
    // future ready, so a runner declared before the HeldJob can still finish the job in its
    // destructor.
    return [released = released_] { released.wait(); };
  }
  // May be called only once; a second set_value would throw.
  void Release() { release_.set_value(); }

 private:
  std::promise<void> release_;
  // Initialised from release_, which therefore has to be declared first.
  std::shared_future<void> released_ = release_.get_future().share();
};

// Runs a job that records its thread and waits for its end.
std::thread::id RunAndWait(TReusableThread& runner) {
  std::thread::id where;
  uint64_t ticket = 0;
  // TryRun fills in the ticket that WaitForEnd takes. The job writes to a local of this function,
  // so the wait must succeed before the function returns.
  EXPECT_TRUE(runner.TryRun([&where] { where = std::this_thread::get_id(); }, ticket));
  EXPECT_TRUE(runner.WaitForEnd(ticket, kLongWait));
  return where;
}

TEST(ReusableThreadTest, SuccessiveJobsRunOnOneThreadThatIsNotTheCaller) {
  TReusableThread runner;
  EXPECT_EQ(runner.JobsTaken(), 0u);
  const std::thread::id first = RunAndWait(runner);
  const std::thread::id second = RunAndWait(runner);
  // A default id would mean that the job never ran.
  EXPECT_NE(first, std::thread::id());
  EXPECT_NE(first, std::this_thread::get_id());
  EXPECT_EQ(first, second);
  EXPECT_EQ(runner.JobsTaken(), 2u);
}

TEST(ReusableThreadTest, ABusyThreadRefusesAJobUntilItsJobHasEnded) {
  TReusableThread runner;
  HeldJob held;
  uint64_t first = 0;
  ASSERT_TRUE(runner.TryRun(held.Job(), first));

  std::atomic<bool> refusedRan{false};
  uint64_t refused = 0;
  EXPECT_FALSE(runner.TryRun([&refusedRan] { refusedRan = true; }, refused));
  // The short limit has to run out: false here means "not ended in time".
  EXPECT_FALSE(runner.WaitForEnd(first, 20)) << "the first job still runs";

  held.Release();
  ASSERT_TRUE(runner.WaitForEnd(first, kLongWait));
  std::atomic<bool> laterRan{false};
  uint64_t later = 0;
  ASSERT_TRUE(runner.TryRun([&laterRan] { laterRan = true; }, later));
  // Tickets grow from job to job, so an old ticket cannot be mistaken for a later job.
  EXPECT_GT(later, first);
  ASSERT_TRUE(runner.WaitForEnd(later, kLongWait));
  EXPECT_TRUE(laterRan);
  // Checked after a later job has ended: had the refused one been queued, it would have run by
  // now.
  EXPECT_FALSE(refusedRan) << "a refused job is never run";
}

TEST(ReusableThreadTest, AThreadWatchingForItsNextJobRunsEachJobOnceInOrderAndStillStopsAtOnce) {
  // A watch far longer than the test: every job must still be taken, and the stop must not wait
  // for the watch to run out.
  std::vector<int> ran;
  std::thread::id where;
  const auto start = std::chrono::steady_clock::now();
  {
    // The runner gets its own scope so that its destructor runs before the time is taken. With a
    // watch of 30 seconds and a limit of 10, a destructor that sat out the watch would fail the
    // check.
    TReusableThread runner(std::chrono::seconds(30));
    for (int job = 1; job <= 50; ++job) {
      uint64_t ticket = 0;
      // The vector and the id need no lock, because each job is waited for before the next one
      // starts and before the results are read.
      ASSERT_TRUE(runner.TryRun(
          [&ran, &where, job] {
            ran.push_back(job);
            where = std::this_thread::get_id();
          },
          ticket));
      ASSERT_TRUE(runner.WaitForEnd(ticket, kLongWait)) << "job " << job;
      if (job % 10 == 0) std::this_thread::sleep_for(2ms);  // some jobs come while it watches
    }
    EXPECT_EQ(runner.JobsTaken(), 50u);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the destructor ended the watch";
  ASSERT_EQ(ran.size(), 50u);
  for (int job = 1; job <= 50; ++job) EXPECT_EQ(ran[job - 1], job);
  EXPECT_NE(where, std::this_thread::get_id());
}

// A copy of the event for the thread to set and close, as a worker hands it over.
HANDLE CopyOf(HANDLE event) {
  // A copy passed to TryRun belongs to the thread once the job is accepted, and stays with the
  // caller when it is refused.
  HANDLE copy = nullptr;
  EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  return copy;
}

TEST(ReusableThreadTest, TheEndSignalComesAfterTheEndIsRecordedAndIsTheThreadsToClose) {
  TReusableThread runner;
  // A manual-reset event: it stays set after a wait, so each round has to reset it before handing
  // out a new copy.
  const HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(ended, nullptr);
  for (int job = 0; job < 20; ++job) {
    ResetEvent(ended);
    HeldJob held;
    const HANDLE signal = CopyOf(ended);
    uint64_t ticket = 0;
    ASSERT_TRUE(runner.TryRun(held.Job(), ticket, signal));
    EXPECT_FALSE(runner.EndTold(ticket));
    EXPECT_EQ(WaitForSingleObject(ended, 0), WAIT_TIMEOUT) << "not before the job ends";
    held.Release();
    ASSERT_EQ(WaitForSingleObject(ended, INFINITE), WAIT_OBJECT_0);
    // Whoever wakes on the signal never waits for the thread's bookkeeping.
    EXPECT_TRUE(runner.WaitForEnd(ticket, 0)) << "job " << job;
    // The signal is set a little before EndTold turns true, so this has to be polled. Only after
    // that may the handle be checked, since until then the thread may not yet have closed its
    // copy.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!runner.EndTold(ticket)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the end was never told";
      std::this_thread::yield();
    }
    // Closing fails because the handle is no longer open.
    EXPECT_FALSE(CloseHandle(signal)) << "the thread closed its copy";
  }

  // A refused job leaves its signal to the caller.
  HeldJob held;
  uint64_t blocker = 0;
  ASSERT_TRUE(runner.TryRun(held.Job(), blocker));
  const HANDLE refusedSignal = CopyOf(ended);
  uint64_t refused = 0;
  EXPECT_FALSE(runner.TryRun([] {}, refused, refusedSignal));
  // Closing succeeds here, which shows that the refused call neither closed nor kept the handle.
  EXPECT_TRUE(CloseHandle(refusedSignal));
  held.Release();
  ASSERT_TRUE(runner.WaitForEnd(blocker, kLongWait));
  CloseHandle(ended);
}

TEST(ReusableThreadTest, AJobThatThrowsEndsAndTheThreadTakesTheNext) {
  TReusableThread runner;
  uint64_t ticket = 0;
  // An exception leaving a std::thread's function would end the process, so the runner has to
  // catch it, record the end and go on.
  ASSERT_TRUE(runner.TryRun([] { throw std::runtime_error("failing job"); }, ticket));
  ASSERT_TRUE(runner.WaitForEnd(ticket, kLongWait));
  EXPECT_NE(RunAndWait(runner), std::thread::id());
}

TEST(ReusableThreadTest, TheDestructorWaitsForTheJobInHand) {
  // Lives outside the block so that it outlasts the runner. The block ends while the job is still
  // sleeping, so the flag can be true afterwards only if the destructor waited.
  std::atomic<bool> ended{false};
  {
    TReusableThread runner;
    uint64_t ticket = 0;
    ASSERT_TRUE(runner.TryRun(
        [&ended] {
          std::this_thread::sleep_for(30ms);
          ended = true;
        },
        ticket));
  }
  EXPECT_TRUE(ended);
  TReusableThread neverUsed;  // a thread never started has nothing to join
}

// The test clock moves only when told to, so the times are exact. Each estimate measures from its
// own creation: the second pass also gives 100, not 200, while the calls add up to 2.
TEST(ReusableThreadTest, TheEstimateRunsOnTheKeptThreadAndStillRecordsTheCall) {
  KxInstallTestClock();
  TReusableThread runner;
  TFunctionStatistics stats(u"GetList");
  for (uint64_t call = 1; call <= 2; ++call) {
    TStatisticsThread thread(stats, &stats, &runner);
    // The kept thread is not used until StartRounds; creating the estimate takes no job.
    EXPECT_EQ(runner.JobsTaken(), call - 1) << "no thread for the first round";
    KxAdvanceTestClock(100);
    thread.StartRounds();
    EXPECT_EQ(WaitForSingleObject(thread.TraceEvent(), INFINITE), WAIT_OBJECT_0) << "the round after 100 ms";
    // Lets the estimate get back to waiting on the test clock before it is stopped, so the stop
    // meets it between rounds.
    ASSERT_TRUE(KxWaitForTestClockWaiters(1, kLongWait));
    thread.Stop();
    EXPECT_EQ(stats.Calls, call);
    EXPECT_EQ(stats.LastExecutionTime, 100u);
    EXPECT_EQ(runner.JobsTaken(), call);
  }
}

// The call's end is given by an event and not by Stop. The clock stands at 100 + 30 = 130 when the
// event is set, and the later 50 must not turn the recorded time into 180.
TEST(ReusableThreadTest, TheEstimateEndsByItselfWhenTheCallEnds) {
  KxInstallTestClock();
  TReusableThread runner;
  TFunctionStatistics stats(u"GetList");
  const HANDLE callEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(callEnded, nullptr);
  {
    TStatisticsThread thread(stats, &stats, &runner, callEnded);
    KxAdvanceTestClock(100);
    thread.StartRounds();
    EXPECT_EQ(WaitForSingleObject(thread.TraceEvent(), INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(KxWaitForTestClockWaiters(1, kLongWait));
    KxAdvanceTestClock(30);
    SetEvent(callEnded);
    // The kept thread takes a job again only once the estimate has ended, without any Stop.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    uint64_t ticket = 0;
    // An empty job serves as a probe: it is refused while the estimate holds the kept thread, so
    // the first one accepted proves that the estimate has ended. The clock may move on only after
    // that.
    while (!runner.TryRun([] {}, ticket)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the estimate did not end with the call";
      std::this_thread::sleep_for(1ms);
    }
    KxAdvanceTestClock(50);  // later than the call's end: must not count
    // The estimate has already ended by itself, so this must not record the call a second time;
    // Calls stays at 1.
    thread.Stop();
  }
  EXPECT_EQ(stats.Calls, 1u);
  EXPECT_EQ(stats.LastExecutionTime, 130u);
  CloseHandle(callEnded);
}

// The kept thread is held for the whole test, so the estimate can finish only on another thread.
// The one job counted at the end is the blocker, and the recorded result is the same as on the
// kept thread.
TEST(ReusableThreadTest, ABusyThreadLeavesTheEstimateAThreadOfItsOwn) {
  KxInstallTestClock();
  TReusableThread runner;
  HeldJob held;
  uint64_t blocker = 0;
  ASSERT_TRUE(runner.TryRun(held.Job(), blocker));
  TFunctionStatistics stats(u"GetList");
  {
    TStatisticsThread thread(stats, &stats, &runner);
    KxAdvanceTestClock(100);
    thread.StartRounds();
    EXPECT_EQ(WaitForSingleObject(thread.TraceEvent(), INFINITE), WAIT_OBJECT_0) << "the round on its own thread";
    ASSERT_TRUE(KxWaitForTestClockWaiters(1, kLongWait));
    thread.Stop();
  }
  EXPECT_EQ(stats.Calls, 1u);
  EXPECT_EQ(stats.LastExecutionTime, 100u);
  EXPECT_EQ(runner.JobsTaken(), 1u);
  held.Release();
}

using ReusableWorkerTest = ExchangeTest;

TEST_F(ReusableWorkerTest, SuccessiveWorkersRunOnTheIdleKeptThread) {
  TReusableThread runner;
  for (const char* text : {"first", "second"}) {
    // The answer is queued before the worker exists, because Create starts the call without a
    // further step.
    server_.Enqueue("Echo", {.packets = {Packet::Final(text)}});
    const TRequestMetadata metadata = Metadata(u"Echo");
    auto worker = THttpThr::Create(&owner_, kFlagsPost, metadata, Request(metadata), EntryUrl(), &component_, &runner);
    // A worker on the kept thread has no thread handle to wait on, so its end is awaited through
    // EndedEvent.
    EXPECT_EQ(worker->ThreadHandle(), nullptr) << "no thread of its own";
    ASSERT_EQ(WaitForSingleObject(worker->EndedEvent(), INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(worker->Finished());
    EXPECT_TRUE(worker->WaitFor(0));
    EXPECT_EQ(worker->Result(), kxtest::FromUtf8(text));
  }
  // Each worker is destroyed at the end of its pass, before the next is created; two jobs for two
  // calls show that neither needed a thread of its own.
  EXPECT_EQ(runner.JobsTaken(), 2u);
  EXPECT_EQ(server_.CallCount("Echo"), 2u);
}

TEST_F(ReusableWorkerTest, AWorkerFindingTheKeptThreadBusyRunsOnAThreadOfItsOwn) {
  TReusableThread runner;
  HeldJob held;
  uint64_t blocker = 0;
  ASSERT_TRUE(runner.TryRun(held.Job(), blocker));

  server_.Enqueue("Echo", {.packets = {Packet::Final("own")}});
  const TRequestMetadata metadata = Metadata(u"Echo");
  auto worker = THttpThr::Create(&owner_, kFlagsPost, metadata, Request(metadata), EntryUrl(), &component_, &runner);
  // The counterpart of the test above: a handle means that the worker started its own thread. The
  // count of one job below is the blocker alone.
  EXPECT_NE(worker->ThreadHandle(), nullptr);
  ASSERT_EQ(WaitForSingleObject(worker->EndedEvent(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(worker->Result(), u"own");
  EXPECT_EQ(runner.JobsTaken(), 1u);
  held.Release();
}

TEST_F(ReusableWorkerTest, FreeingAWorkerOnTheKeptThreadCancelsItAndFreesTheThread) {
  TReusableThread runner;
  server_.Enqueue("Stall", {.stall = true});
  const TRequestMetadata metadata = Metadata(u"Stall");
  auto worker = THttpThr::Create(&owner_, kFlagsPost, metadata, Request(metadata), EntryUrl(), &component_, &runner);
  // Waits until the request has reached the server, so that freeing the worker below interrupts a
  // call in flight and not one that has yet to start.
  ASSERT_TRUE(server_.WaitForCalls("Stall", 1, 10s));
  EXPECT_FALSE(worker->Finished());
  worker.reset();  // cancels and waits for the job to end

  server_.Enqueue("Echo", {.packets = {Packet::Final("after")}});
  const TRequestMetadata next = Metadata(u"Echo");
  auto again = THttpThr::Create(&owner_, kFlagsPost, next, Request(next), EntryUrl(), &component_, &runner);
  // Would be a real handle if the cancelled job still held the thread, because a busy runner
  // refuses and the worker then starts its own.
  EXPECT_EQ(again->ThreadHandle(), nullptr) << "the kept thread is free again";
  ASSERT_EQ(WaitForSingleObject(again->EndedEvent(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(again->Result(), u"after");
  // The cancelled call counts as a job taken, so it makes two with the one that followed.
  EXPECT_EQ(runner.JobsTaken(), 2u);
}

}  // namespace
