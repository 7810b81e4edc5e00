// RefPtr copies of one holder made and dropped on several threads at once, as the project's
// object caches hand out copies of their references: the object goes exactly once, with the last
// copy.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/com/ref_ptr.h"

namespace {

struct Counted {
  explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  ~Counted() { ++*destroyed; }
  std::atomic<int>* destroyed;
};

TEST(RefPtrThreadTest, CopiesDroppedOnManyThreadsDeleteTheObjectOnceWithTheLastCopy) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> destroyed{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    {
      RefPtr<Counted> shared(new Counted(&destroyed));
      for (int t = 0; t < 8; ++t) {
        threads.emplace_back([copy = shared, &go, &destroyed]() {
          while (!go.load()) std::this_thread::yield();
          for (int i = 0; i < 200; ++i) {
            RefPtr<Counted> again = copy;
            RefPtr<Counted> third(again);
            if (destroyed.load() != 0) ADD_FAILURE() << "deleted while copies live";
          }
        });
      }
      go = true;
    }  // the first copy goes while the threads copy
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(destroyed.load(), 1) << round;
  }
}

TEST(RefPtrThreadTest, TheCountSeenFromAnotherThreadIsTheNumberOfCopies) {
  std::atomic<int> destroyed{0};
  RefPtr<Counted> first(new Counted(&destroyed));
  std::vector<RefPtr<Counted>> copies;
  copies.reserve(10);  // a growing vector copies its elements, which would count above 11
  std::thread reader([&] {
    for (int i = 0; i < 1000; ++i) {
      const LONG count = first.RefCount();
      if (count < 1 || count > 11) ADD_FAILURE() << count;
    }
  });
  for (int i = 0; i < 10; ++i) copies.push_back(first);
  copies.clear();
  reader.join();
  EXPECT_EQ(first.RefCount(), 1);
  EXPECT_EQ(destroyed.load(), 0);
}

}  // namespace
