// Threads that resolve names on a fresh XMultiDualImpl at the same time: each gets the answers
// of asking the entries in turn while the shared index is being looked up or built.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "routed_entries.h"
#include "support/platform/table_builder.h"

namespace {

using Entry = TableDispatch;
using Object = RoutingObject;

TEST(MultiDualIndexThreadTest, ConcurrentFirstLookupsOnOneObjectAgree) {
  constexpr int kParts = 4, kMembers = 100, kThreads = 8;
  // The object is given bare pointers to entries and tables, so unique_ptr keeps their addresses
  // fixed while the vectors grow. Both vectors are declared before the object and therefore
  // outlive it.
  std::vector<std::unique_ptr<TableBuilder>> tables;
  std::vector<std::unique_ptr<Entry>> entries;
  Object object;
  for (int p = 0; p < kParts; ++p) {
    std::vector<TableBuilder::Member> members;
    for (int m = 0; m < kMembers; ++m) {
      std::u16string name = u"P" + std::u16string(1, static_cast<char16_t>(u'0' + p)) + u"M";
      for (char c : std::to_string(m)) name.push_back(static_cast<char16_t>(c));
      // DISPIDs start at 1, so member m of part p must resolve to p * 0x10000 + 1 + m: P2M5 gives
      // 0x20006.
      members.push_back({name, 1 + m});
    }
    tables.push_back(std::make_unique<TableBuilder>(members));
    entries.push_back(std::make_unique<Entry>(tables.back()->table()));
    object.AddInterface(entries.back().get(), tables.back()->table());
  }
  std::atomic<int> ready{0};
  // One slot per thread, read only after the joins, so the counters need no lock.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Spinning until all eight threads have arrived makes their first lookups overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kParts * kMembers; ++i) {
        // Each thread walks all 400 names from its own offset: thread 7 starts at 259, which is
        // P2M59.
        const int k = (i + t * 37) % (kParts * kMembers);
        const int p = k / kMembers, m = k % kMembers;
        // Lower-case letters, unlike the registered names, so a match has to ignore case.
        std::u16string name = u"p" + std::u16string(1, static_cast<char16_t>(u'0' + p)) + u"m";
        for (char c : std::to_string(m)) name.push_back(static_cast<char16_t>(c));
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        if (object.GetIDsOfNames(GUID_NULL, names, 1, 0, &id) != S_OK || id != p * 0x10000 + 1 + m) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
