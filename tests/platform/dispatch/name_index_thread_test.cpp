// Threads that use a table's index for the first time together: it is built once, and every
// thread gets the right answers while it is being built.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/platform/table_builder.h"

namespace {

std::u16string NameOf(int i, bool upper) {
  std::u16string name = upper ? u"FIELD" : u"field";
  for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
  return name;
}

TEST(NameIndexThreadTest, ConcurrentFirstUseBuildsOneIndexAndAnswersEveryThread) {
  constexpr int kMembers = 500;
  constexpr int kThreads = 8;
  std::vector<TableBuilder::Member> members;
  for (int i = 0; i < kMembers; ++i) members.push_back({NameOf(i, false), 1 + i});
  TableBuilder first(members), second(members);  // fresh tables: nobody has indexed them yet
  const KxDispTable* list[] = {&first.table(), &second.table()};

  std::atomic<int> ready{0};
  std::vector<const KxDispNameIndex*> indexes(kThreads);
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      // Half the threads start with the list, half with the single table.
      if (t % 2 == 0) indexes[t] = KxDispNameIndexOf(list, 2);
      for (int i = 0; i < kMembers; ++i) {
        const int m = (i * 7 + t * 61) % kMembers;  // each thread in its own order
        std::u16string name = NameOf(m, t % 3 == 0);
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        if (KxGetIDsOfNamesFromTable(first.table(), names, 1, &id) != S_OK || id != 1 + m) ++wrong[t];
        int object = 0;
        void* target = &object;
        if (KxFindDispMember(second.table(), 1 + m, DISPATCH_METHOD, &target) != &second.table().members[m])
          ++wrong[t];
      }
      if (t % 2 != 0) indexes[t] = KxDispNameIndexOf(list, 2);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(indexes[t], indexes[0]) << "thread " << t;
  }
  ASSERT_NE(indexes[0], nullptr);
}

}  // namespace
