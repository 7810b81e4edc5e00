#include "kx/random.h"

#include <atomic>
#include <random>

namespace {

// A counter stepped by the golden-ratio increment; each value is the counter mixed (the
// "splitmix64" finaliser). One atomic step per value, so concurrent callers never share one.
constexpr uint64_t kIncrement = 0x9E3779B97F4A7C15ull;

uint64_t InitialState() {
  std::random_device source;
  return (uint64_t(source()) << 32) ^ source();
}

std::atomic<uint64_t>& RandomState() {
  static std::atomic<uint64_t> state{InitialState()};
  return state;
}

uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

uint32_t KxRandom() {
  const uint64_t step = RandomState().fetch_add(kIncrement, std::memory_order_relaxed) + kIncrement;
  return static_cast<uint32_t>(Mix(step) >> 32);
}

void KxSeedRandom(uint64_t seed) { RandomState().store(seed, std::memory_order_relaxed); }
