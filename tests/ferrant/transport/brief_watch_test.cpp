/*
 * Exercises a short wait that keeps asking a condition until it holds or a limit passes. Where
 * KxWatchingHelps says that watching is no use, the wait may end at once, so the expectations on
 * time and result depend on it.
 */
#include "transport/brief_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(BriefWatchTest, WhatHasHappenedIsSeenAtOnceWhateverTheLimit) {
  int asked = 0;
  for (const std::chrono::microseconds limit : {0us, 1us, 1000000us}) {
    asked = 0;
    EXPECT_TRUE(KxWatchBriefly(
        [&] {
          ++asked;
          return true;
        },
        limit));
    // The condition is asked before the limit is looked at, so even a limit of 0 reports what has
    // already happened, after a single question.
    EXPECT_EQ(asked, 1);
  }
}

TEST(BriefWatchTest, GivesUpAtTheLimitOrAtOnceOnOneProcessor) {
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(KxWatchBriefly([] { return false; }, 2000us));
  const auto elapsed = Clock::now() - start;
  if (KxWatchingHelps()) {
    // The lower bound holds just where watching takes place.
    EXPECT_GE(elapsed, 2000us);
  }
  EXPECT_LT(elapsed, 2s) << "the watch is bounded";
  EXPECT_FALSE(KxWatchBriefly([] { return false; }, 0us));
}

TEST(BriefWatchTest, SeesWhatAnotherThreadDoesMeanwhile) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    std::this_thread::sleep_for(1ms);
    done = true;
  });
  const Clock::time_point start = Clock::now();
  // The limit is twice the 5 s allowed below, so running into it cannot pass for having seen the
  // change.
  const bool seen = KxWatchBriefly([&] { return done.load(); }, 10s);
  const auto elapsed = Clock::now() - start;
  other.join();
  // Where one processor only may run this process, the watch returns at once and the caller
  // blocks instead.
  EXPECT_EQ(seen, KxWatchingHelps());
  EXPECT_LT(elapsed, 5s) << "returned when it happened, long before the limit";
}

}  // namespace
