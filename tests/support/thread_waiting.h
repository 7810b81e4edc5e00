// Watching the threads of this process from a test: how many there are, and a bounded wait in real
// time for what another thread does (the bound only limits a failing test; a passing one returns as
// soon as the condition holds).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace kx::test {

inline size_t ThreadCount() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kx::test
