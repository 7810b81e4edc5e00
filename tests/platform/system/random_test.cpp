#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "kx/random.h"

namespace {

std::vector<uint32_t> Take(size_t n) {
  std::vector<uint32_t> values(n);
  for (uint32_t& v : values) v = KxRandom();
  return values;
}

TEST(ProcessRandom, ASeedReplaysItsSequenceAndSeedsDiffer) {
  KxSeedRandom(42);
  const std::vector<uint32_t> first = Take(16);
  KxSeedRandom(42);
  EXPECT_EQ(Take(16), first);
  KxSeedRandom(43);
  EXPECT_NE(Take(16), first);
}

TEST(ProcessRandom, ValuesSpreadOverAllBits) {
  KxSeedRandom(7);
  const std::vector<uint32_t> values = Take(1000);
  EXPECT_EQ(std::set<uint32_t>(values.begin(), values.end()).size(), values.size());
  uint32_t seenOr = 0, seenAnd = ~0u;
  for (uint32_t v : values) {
    seenOr |= v;
    seenAnd &= v;
  }
  // Every bit is set in some value and clear in another (a 15-bit rand would leave the top clear).
  EXPECT_EQ(seenOr, ~0u);
  EXPECT_EQ(seenAnd, 0u);
}

// Threads drawing at once take distinct steps of the one sequence: together they draw exactly
// the values one thread draws from the same seed.
TEST(ProcessRandom, ConcurrentCallersShareOneSequence) {
  constexpr size_t kThreads = 4, kEach = 2000;
  KxSeedRandom(99);
  std::vector<uint32_t> expected = Take(kThreads * kEach);
  KxSeedRandom(99);
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) threads.emplace_back([&drawn, t] { drawn[t] = Take(kEach); });
  for (std::thread& thread : threads) thread.join();
  std::vector<uint32_t> all;
  for (const auto& part : drawn) all.insert(all.end(), part.begin(), part.end());
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

}  // namespace
