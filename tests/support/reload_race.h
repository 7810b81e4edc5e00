// The race every snapshot section is tested under: reader threads walk the section over and over
// while the test thread reloads it. The readers stop and are joined however the reloads end, so
// a failed assertion in a reload reports instead of ending the program with running threads.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace kxtest {

// Starts `readers` threads that call walk(reader) until told to stop, runs reload(round) for
// rounds 0 .. rounds-1 on the calling thread, waits until the readers have walked at least
// minWalks times in all (when the reloads ran through), then stops and joins them.
inline void RaceReadersAgainstReloads(const std::function<void(int reader)>& walk,
                                      const std::function<void(int round)>& reload, int rounds = 200,
                                      int readers = 3, int minWalks = 30) {
  std::atomic<bool> stop{false};
  std::atomic<int> walks{0};
  std::vector<std::thread> threads;
  struct Joiner {
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;
    ~Joiner() {
      stop = true;
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{stop, threads};
  for (int r = 0; r < readers; ++r) {
    threads.emplace_back([&, r] {
      while (!stop.load()) {
        walk(r);
        ++walks;
      }
    });
  }
  for (int round = 0; round < rounds; ++round) reload(round);
  while (walks.load() < minWalks) std::this_thread::yield();
}

}  // namespace kxtest
