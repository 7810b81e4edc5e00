/*
 * Checks that a shared string list loses no entries when several threads add to it, and covers a
 * few small helpers for colours, integers and rectangles.
 */
#include "text/thread_str_list.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "text/value_helpers.h"

namespace {

TEST(ThreadStrListTest, AddsFromManyThreadsWithoutLoss) {
  TThreadStrList list;
  EXPECT_EQ(list.Add(u"first"), 0u);
  list.Clear();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&list, t] {
      // Four threads add 500 entries, 2000 in all; four letters with ten digits make 40 different
      // texts.
      for (int i = 0; i < 500; ++i) list.Add(std::u16string(1, char16_t(u'a' + t)) + char16_t(u'0' + i % 10));
    });
  for (std::thread& thread : threads) thread.join();
  // The reference is meant for use between LockList and UnlockList, so the counts are taken before
  // unlocking.
  StringList& inner = list.LockList();
  EXPECT_EQ(inner.size(), 2000u);
  const std::set<std::u16string> distinct(inner.begin(), inner.end());
  EXPECT_EQ(distinct.size(), 40u);
  list.UnlockList();
}

TEST(ValueHelpersTest, ColoursIntegersAndRectangles) {
  // The amount is added to each colour byte separately.
  EXPECT_EQ(AdjustColor(0x00102030u, 0x10), 0x00203040u);
  EXPECT_EQ(AdjustColor(0x00F00010u, 0x20), 0x00FF2030u);   // blue held at 255
  EXPECT_EQ(AdjustColor(0x00050A0Fu, -0x0A), 0x00000005u);  // red and green held at 0
  EXPECT_EQ(AdjustColor(0x01000005u, 1), 0x00010106u);      // a colour word of red, green and blue only
  EXPECT_EQ(MinInt(3, -4), -4);
  EXPECT_EQ(MinInt(-4, 3), -4);
  EXPECT_EQ(RectWidth(RECT{10, 0, 35, 5}), 25);
}

}  // namespace
