// The deadline of one wait on the platform clock. Construct, test and block with the dispatcher
// lock held; destroy it before the lock is released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kx/types.h"

namespace kx::sys {

class WaitDeadline {
 public:
  explicit WaitDeadline(DWORD timeout_ms);
  ~WaitDeadline();
  WaitDeadline(const WaitDeadline&) = delete;
  WaitDeadline& operator=(const WaitDeadline&) = delete;

  bool Expired() const;
  // Sleeps on the dispatcher condition until some state changes or the deadline passes.
  void Block(std::unique_lock<std::mutex>& lock);
  // The same on a condition of the caller's own, which WakeAllWaiters must reach.
  void Block(std::unique_lock<std::mutex>& lock, std::condition_variable& condition);

  // The time-out the wait began with, and the test clock's ticks when it last parked.
  DWORD TimeoutMs() const { return timeout_ms_; }
  uint64_t SeenTicks() const { return seen_ticks_; }

 private:
  enum class Mode { kInfinite, kReal, kTest };
  Mode mode_;
  std::chrono::steady_clock::time_point real_deadline_;
  uint64_t test_deadline_ = 0;
  uint64_t test_generation_ = 0;
  bool counted_ = false;
  DWORD timeout_ms_;
  uint64_t seen_ticks_ = 0;  // the test clock's ticks when this wait last parked
};

}  // namespace kx::sys
