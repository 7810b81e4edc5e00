// The purge threads of the project caches, driven by the test clock: when each sweep drops what,
// how a stop ends every thread without waiting out a sleep, and the object caches used by many
// threads while entities change their fields and the sweeps run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cached_entity_double.h"
#include "kx/thread.h"
#include "project_caches_fixture.h"
#include "support/marvalis/framework_fakes.h"
#include "support/thread_waiting.h"

namespace caches_test {
namespace {

using kx::test::WaitUntil;

class PurgeThreadTest : public ProjectCachesTest {
 protected:
  // Entities destroyed; outlives the project data, which the fixture ends after the test.
  std::atomic<int> gone_{0};

  // Lets one period of the thread pass: waits until it sleeps, advances the clock by its period
  // and waits until the sweep that follows is done.
  void RunPeriod(CProjectCaches::PurgeThread thread, LONG clean) {
    ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));
    const ULONG before = data_->SweepsDone(thread);
    KxAdvanceTestClock(1000ull * static_cast<ULONGLONG>(clean));
    ASSERT_TRUE(WaitUntil([&] { return data_->SweepsDone(thread) > before; }));
  }
  bool HasList(const char16_t* table, const char16_t* key) {
    CComPtr<IList> list;
    return data_->LookupCachedList(1, CBstr(table), CBstr(key), &list) == 0;
  }
};

TEST_F(PurgeThreadTest, ListsLiveTheirTablesAndKeysMultipleOfTheBaseAge) {
  // The defaults: base age 10 s, a sweep every 10 s.
  ASSERT_EQ(Global::GetModuleValues().listCacheRate, 10);
  ASSERT_EQ(Global::GetModuleValues().listCacheClean, 10);
  const struct {
    const char16_t* table;
    const char16_t* key;
    int droppedAtSecond;
  } lists[] = {
      {u"HOSTS", u"c~~f", 200},          {u"host_group", u"c~~f", 200},
      {u"CYCLE", u"~~GROUPING:x", 200},  {u"BP_STEP_PARAM", u"c~~f", 1000},
      {u"BUG", u"~~GROUPING:x", 1200},   {u"REQ", u"~~grouping:BY", 1200},
      {u"BUG", u"~~GROUPING", 10},       {u"BUG", u"c~~f", 10},
      {u"STEP", u"c~~f", 10},
  };
  std::map<size_t, int> droppedAt;
  data_->GetListCache(1, CBstr(u"BUG"));  // starts the thread, which sweeps at once
  ASSERT_TRUE(WaitUntil([&] { return data_->SweepsDone(CProjectCaches::kListPurge) >= 1; }));
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));
  for (const auto& list : lists) {
    data_->PutCachedList(kxtest::MakeFake<fakes::List>(), 1, CBstr(list.table), CBstr(list.key));
  }
  for (int second = 10; second <= 1200; second += 10) {
    RunPeriod(CProjectCaches::kListPurge, 10);
    for (size_t i = 0; i < std::size(lists); ++i) {
      if (!droppedAt.count(i) && !HasList(lists[i].table, lists[i].key)) droppedAt[i] = second;
    }
  }
  for (size_t i = 0; i < std::size(lists); ++i) {
    EXPECT_EQ(droppedAt.count(i) ? droppedAt[i] : -1, lists[i].droppedAtSecond)
        << kxtest::Utf8(lists[i].table) << " " << kxtest::Utf8(lists[i].key);
  }
}

TEST_F(PurgeThreadTest, AStepListGoesWithTheNextSweepWhateverItsAge) {
  data_->GetListCache(1, CBstr(u"STEP"));
  ASSERT_TRUE(WaitUntil([&] { return data_->SweepsDone(CProjectCaches::kListPurge) >= 1; }));
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));
  data_->PutCachedList(kxtest::MakeFake<fakes::List>(), 1, CBstr(u"STEP"), CBstr(u"c~~f"));
  // Stored 9 s before the sweep: younger than any age rule, dropped all the same.
  AdvanceSeconds(1);
  data_->PutCachedList(kxtest::MakeFake<fakes::List>(), 1, CBstr(u"STEP"), CBstr(u"c~~g"));
  ASSERT_TRUE(HasList(u"STEP", u"c~~g"));
  RunPeriod(CProjectCaches::kListPurge, 9);
  EXPECT_FALSE(HasList(u"STEP", u"c~~f"));
  EXPECT_FALSE(HasList(u"STEP", u"c~~g"));
}

TEST_F(PurgeThreadTest, TheObjectSweepDropsAgedEntitiesNothingHoldsAndUnchanged) {
  Global::GetModuleValues().objectCacheRate = 30;
  Global::GetModuleValues().objectCacheClean = 10;  // a sweep every 10 s
  std::atomic<int> gone{0};
  CDispCache& cache = data_->GetObjectCache(CBstr(u"BUG"));
  ASSERT_TRUE(WaitUntil([&] { return data_->SweepsDone(CProjectCaches::kObjectPurge) >= 1; }));
  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));
  CDispCache::EntityRef held = NewEntity(&gone);
  As(held).holders = 1;
  CDispCache::EntityRef changed = NewEntity(&gone);
  As(changed).SetField(u"BG_STATUS", u"Open");
  CDispCache::EntityRef copied = NewEntity(&gone);
  cache.Add(CBstr(u"held"), held);
  cache.Add(CBstr(u"changed"), changed);
  cache.Add(CBstr(u"copied"), copied);  // the test's copy shares the cache's reference
  cache.Add(CBstr(u"free"), NewEntity(&gone));
  held = CDispCache::EntityRef();
  changed = CDispCache::EntityRef();
  RunPeriod(CProjectCaches::kObjectPurge, 10);
  RunPeriod(CProjectCaches::kObjectPurge, 10);  // 20 s old: younger than the rate
  EXPECT_EQ(cache.Entries().size(), 4u);
  RunPeriod(CProjectCaches::kObjectPurge, 10);  // 30 s old
  EXPECT_EQ(gone.load(), 1);
  EXPECT_EQ(cache.Entries().count(CBstr(u"free")), 0u);
  EXPECT_EQ(cache.Entries().size(), 3u);
  // Once posted and let go, the changed entity goes with the next sweep.
  CDispCache::EntityRef found;
  ASSERT_TRUE(cache.Find(CBstr(u"changed"), found));
  As(found).Post();
  found = CDispCache::EntityRef();
  cache.Entries().find(CBstr(u"changed"))->second.accessTime -= 30;  // the lookup refreshed it
  RunPeriod(CProjectCaches::kObjectPurge, 10);
  EXPECT_EQ(cache.Entries().count(CBstr(u"changed")), 0u);
  EXPECT_EQ(gone.load(), 2);
}

TEST_F(PurgeThreadTest, TheDataSweepDropsEntriesAsOldAsTheRate) {
  Global::GetModuleValues().dataCacheRate = 25;
  Global::GetModuleValues().dataCacheClean = 10;
  data_->PutCachedData(CBstr(u"BUG"), CBstr(u"1"), CBstr(u"{\r\nA:1\r\n}\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return data_->SweepsDone(CProjectCaches::kDataPurge) >= 1; }));
  AdvanceSeconds(0);
  RunPeriod(CProjectCaches::kDataPurge, 10);
  data_->PutCachedData(CBstr(u"BUG"), CBstr(u"2"), CBstr(u"{\r\nA:2\r\n}\r\n"));
  RunPeriod(CProjectCaches::kDataPurge, 10);
  RunPeriod(CProjectCaches::kDataPurge, 10);  // entry 1 is 30 s old, entry 2 20 s
  CBstr text;
  EXPECT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"1"), text), 1);
  EXPECT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"2"), text), 0);
}

TEST_F(PurgeThreadTest, ShutdownStopsAllThreeThreadsWithoutWaitingOutASleep) {
  const size_t threads = kx::test::ThreadCount();
  data_->GetObjectCache(CBstr(u"BUG"));
  data_->PutCachedData(CBstr(u"BUG"), CBstr(u"1"), CBstr(u"{\r\nA:1\r\n}\r\n"));
  data_->GetListCache(1, CBstr(u"BUG"));
  ASSERT_TRUE(KxWaitForTestClockWaiters(3, 10000));  // all three asleep; the clock stands still
  EXPECT_EQ(kx::test::ThreadCount(), threads + 3);
  data_->Shutdown();
  for (auto thread : {CProjectCaches::kObjectPurge, CProjectCaches::kDataPurge, CProjectCaches::kListPurge}) {
    EXPECT_FALSE(data_->PurgeThreadStarted(thread));
  }
  EXPECT_TRUE(WaitUntil([&] { return kx::test::ThreadCount() == threads; }));
  // A stopped project data starts no thread again.
  data_->GetObjectCache(CBstr(u"REQ"));
  EXPECT_FALSE(data_->PurgeThreadStarted(CProjectCaches::kObjectPurge));
}

// Adds that evict, re-keys, removals and sweeps on several threads while editors hold entities
// and change their fields and post on others: an entity that is held and changed stays cached,
// the cache never holds more than its capacity, and every entity is either cached or released.
TEST_F(PurgeThreadTest, EvictionAndSweepsRaceEntitiesChangingTheirFields) {
  Global::GetModuleValues().objectCacheRate = 1;
  Global::GetModuleValues().objectCacheClean = 1;
  CDispCache& cache = data_->GetObjectCache(CBstr(u"BP_STEP_PARAM"));
  cache.SetCapacity(40);
  // The fixture's counter: the entities still cached go when the fixture ends the project data.
  std::atomic<int>& gone = gone_;
  std::atomic<int> made{0};
  std::atomic<bool> done{false};
  std::atomic<int> lost{0};

  auto adder = [&](int base) {
    for (int i = 0; i < 600; ++i) {
      ++made;
      cache.Add(CBstr(base + i % 80), NewEntity(&gone));
      if (i % 7 == 0) CDispCache::ChangeKey(cache, CBstr(base + i % 80), CBstr(base + (i + 3) % 80));
      if (i % 11 == 0) cache.Remove(CBstr(base + (i + 5) % 80));
    }
  };
  auto editor = [&](int base) {
    for (int i = 0; i < 600; ++i) {
      const CBstr key(base + i % 10);
      CDispCache::EntityRef entity;
      if (!cache.Find(key, entity)) {
        ++made;
        entity = NewEntity(&gone);
        if (!cache.Add(key, entity)) continue;
      }
      CachedEntity& edited = As(entity);
      edited.holders.fetch_add(1);
      edited.SetField(u"F" + std::u16string(1, static_cast<char16_t>(u'a' + i % 20)), u"v");
      CDispCache::EntityRef again;
      if (!cache.Find(key, again) || again.Get() != entity.Get()) ++lost;
      edited.Post();
      edited.holders.fetch_sub(1);
    }
  };
  auto sweeper = [&] {
    while (!done.load()) data_->SweepObjects(CacheManager::NowSeconds() + 3600);
  };
  std::vector<std::thread> threads;
  threads.emplace_back(sweeper);
  for (int t = 0; t < 3; ++t) threads.emplace_back(adder, 1000 * t);
  for (int t = 0; t < 3; ++t) threads.emplace_back(editor, 5000 + 100 * t);
  // The purge thread sweeps too, whenever the clock moves.
  for (int step = 0; step < 50; ++step) KxAdvanceTestClock(1000);
  for (size_t t = 1; t < threads.size(); ++t) threads[t].join();
  done = true;
  threads[0].join();

  EXPECT_EQ(lost.load(), 0);
  EXPECT_LE(cache.Entries().size(), 40u);
  EXPECT_EQ(gone.load() + static_cast<int>(cache.Entries().size()), made.load());
}

}  // namespace
}  // namespace caches_test
