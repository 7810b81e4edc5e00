// Temporary ids of new entities: per type from -10 down, one step per id across threads.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "framework/virtual_id_counters.h"

namespace {

TEST(VirtualIdCountersTest, EachTypeCountsFromMinusTenDown) {
  CVirtualIdCounters counters;
  constexpr LONG kBug = 1, kTest = 4;
  // The calls alternate between types: type 1 gets -10 and -11, type 4 then starts at its own -10,
  // and type 1 goes on with -12.
  EXPECT_EQ(counters.Next(kBug), -10);
  EXPECT_EQ(counters.Next(kBug), -11);
  EXPECT_EQ(counters.Next(kTest), -10);
  EXPECT_EQ(counters.Next(kBug), -12);
  // Another set starts again: tests need no reset of the process's counters.
  CVirtualIdCounters fresh;
  EXPECT_EQ(fresh.Next(kBug), -10);
}

TEST(VirtualIdCountersTest, TheProcessHoldsOneSet) {
  CVirtualIdCounters& counters = Global::VirtualIdCounters();
  EXPECT_EQ(&counters, &Global::VirtualIdCounters());
  // Only the step between two calls is checked, since the process-wide counter may have been used
  // before and its start is not fixed.
  const LONG first = counters.Next(99);
  EXPECT_EQ(Global::VirtualIdCounters().Next(99), first - 1);
}

TEST(VirtualIdCountersTest, ThreadsNeverShareAnId) {
  CVirtualIdCounters counters;
  constexpr int kThreads = 8, kEach = 2000;
  // The outer vector has its full size before the threads start and each thread appends only to
  // its own inner one, so the counter is the only thing they share.
  std::vector<std::vector<LONG>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) taken[t].push_back(counters.Next(3));
    });
  for (std::thread& thread : threads) thread.join();
  std::set<LONG> all;
  for (const auto& ids : taken) all.insert(ids.begin(), ids.end());
  // A set drops duplicates, so 8 * 2000 = 16000 entries mean that no id was given twice.
  ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(*all.rbegin(), -10);
  // With the highest id at -10, 16000 ids without a gap end at -10 - 16000 + 1 = -16009.
  EXPECT_EQ(*all.begin(), -10 - kThreads * kEach + 1);
}

}  // namespace
