#include "transport/brief_watch.h"

#include <sched.h>

#include <thread>

namespace {

// Lets a sibling hardware thread run while this one waits in its loop.
inline void RelaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

}  // namespace

int KxProcessorsAllowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

bool KxWatchingHelps() {
  static const bool helps = KxProcessorsAllowed() > 1;
  return helps;
}

bool KxWatchBriefly(const std::function<bool()>& happened, std::chrono::microseconds limit) {
  if (happened()) return true;
  if (!KxWatchingHelps() || limit.count() <= 0) return false;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (unsigned round = 1;; ++round) {
    RelaxProcessor();
    if (happened()) return true;
    // The clock is read now and then: it costs more than a look at a flag.
    if ((round & 15) == 0 && std::chrono::steady_clock::now() >= until) return false;
  }
}
