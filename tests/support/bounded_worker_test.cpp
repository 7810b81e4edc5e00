// The bounded worker: a finished worker is let go at once; a stuck one (a double that never
// returns) ends the program with a failure and every thread's stack, in bounded time.
#include "support/bounded_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

using kx::test::BoundedWorker;

TEST(BoundedWorker, AFinishedWorkerIsAwaitedAndLetGo) {
  std::atomic<int> runs{0};
  {
    BoundedWorker worker("counting", [&] { ++runs; }, std::chrono::milliseconds(1));
    EXPECT_TRUE(worker.WaitFor(std::chrono::seconds(20)));
  }
  EXPECT_EQ(runs.load(), 1);
}

TEST(BoundedWorker, AWaitThatTimesOutSaysSo) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  BoundedWorker worker("waiting for its release", [released] { released.wait(); });
  EXPECT_FALSE(worker.WaitFor(std::chrono::milliseconds(10)));
  release.set_value();
  EXPECT_TRUE(worker.WaitFor(std::chrono::seconds(20)));
}

TEST(BoundedWorkerDeathTest, AStuckWorkerIsReportedWithEveryThreadsStack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::promise<void> never;
        std::shared_future<void> released = never.get_future().share();
        BoundedWorker worker("a double that never returns", [released] { released.wait(); },
                             std::chrono::milliseconds(50));
      },
      testing::ExitedWithCode(1),
      // gdb lists the threads from the last started: the worker's, then the test's.
      "the worker \"a double that never returns\" is stuck; the stack of every thread follows.*"
      "Thread [0-9]+ .*BoundedWorker.*Thread 1 .*TestBody.*ends with a failure");
}

}  // namespace
