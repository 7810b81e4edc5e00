// The object caches of a project: per-table capacities, the eviction that spares entities in use
// or changed, lookups and re-keying, the caching switch, and dropping one entity with the notice
// to its subscriber.
#include <gtest/gtest.h>

#include <vector>

#include "cached_entity_double.h"
#include "connection/object_type_tables.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_tables.h"
#include "project_caches_fixture.h"
#include "subscriber_double.h"
#include "support/seam_guard.h"

namespace caches_test {
namespace {

using ObjectCacheTest = ProjectCachesTest;

// The question goes through Find, so a hit also refreshes the entry's access time, and with
// caching off the answer is false even for a key that is stored. A test that checks times or the
// switch has to read Entries() instead.
bool Cached(CDispCache& cache, const CBstr& key) {
  CDispCache::EntityRef found;
  return cache.Find(key, found);
}

// The table name is compared without regard to case, BUG and bug both giving 200, but as a whole:
// BUGS gets 50, as the empty name does.
TEST(DispCacheCapacityTest, TablesHaveTheirCapacities) {
  const struct {
    const char16_t* table;
    LONG capacity;
  } cases[] = {
      {u"BUG", 200},          {u"bug", 200},           {u"TESTCYCL", 1000},    {u"REQ", 800},
      {u"DESSTEPS", 2000},    {u"CONDITION", 3000},    {u"BPM_MODELS", 200},   {u"BPM_MODEL_FOLDERS", 300},
      {u"COMPONENT", 500},    {u"RELEASE_CYCLES", 2000}, {u"BASELINE_ROOTS", 50}, {u"ANALYSIS_ITEM_FILES", 4000},
      {u"Asset_Relations", 3000}, {u"DASHBOARD_PAGE_ITEMS", 4000}, {u"KESSA_KPIS", 1000}, {u"TEST_CRITERIA", 1000},
      {u"HOSTS", 50},         {u"BUGS", 50},           {u"", 50},
  };
  for (const auto& row : cases)
    EXPECT_EQ(CDispCache::TableCapacity(row.table), row.capacity) << kxtest::Utf8(row.table);
}

// Names that differ only in case must give the very same cache object, hence the comparison of
// addresses. Were there two, an entity cached under one spelling would be missed under the other.
TEST_F(ObjectCacheTest, ATableCacheIsMadeOnceWithItsCapacityAndBothFlags) {
  CDispCache& bug = data_->GetObjectCache(CBstr(u"BUG"));
  EXPECT_EQ(bug.Capacity(), 200);
  EXPECT_TRUE(bug.Bounded());
  EXPECT_TRUE(bug.RefreshOnLookup());
  EXPECT_EQ(&data_->GetObjectCache(CBstr(u"bug")), &bug);
  EXPECT_EQ(data_->GetObjectCache(CBstr(u"STEP")).Capacity(), 2000);
  EXPECT_TRUE(data_->PurgeThreadStarted(CProjectCaches::kObjectPurge));
}

// The cache of table BUG filled with 200 entities, one second apart: entity i was added (and last
// used) at second i.
class FullBugCacheTest : public ObjectCacheTest {
 protected:
  // Filling stops exactly at the capacity of 200, so nothing is evicted yet and the next Add of a
  // new key has to choose a victim. The clock then stands 200 seconds after the start.
  void SetUp() override {
    ObjectCacheTest::SetUp();
    cache_ = &data_->GetObjectCache(CBstr(u"BUG"));
    for (int i = 0; i < 200; ++i) {
      entities_.push_back(NewEntity(&gone_));
      ASSERT_TRUE(cache_->Add(CBstr(i), entities_.back()));
      // Distinct times leave no tie for the least recently used entity.
      AdvanceSeconds(1);
    }
    // The cache's reference is the only one to each cached entity, as when nothing else holds it.
    entities_.clear();
  }
  // The lookup refreshes the entity's time, and the returned reference holds the entity for as
  // long as the caller keeps it. A test that drops the result at once changes only the time.
  CDispCache::EntityRef At(int i) {
    CDispCache::EntityRef found;
    EXPECT_TRUE(cache_->Find(CBstr(i), found)) << i;
    return found;
  }

  CDispCache* cache_ = nullptr;
  std::vector<CDispCache::EntityRef> entities_;
  // Goes up by one when an entity made with it is destroyed, which tells an entity that merely
  // left the cache from one that is gone.
  std::atomic<int> gone_{0};
};

// Each sparing rule gets one entity of its own, so a broken rule shows as the wrong entity
// missing.
TEST_F(FullBugCacheTest, TheLeastRecentlyUsedEntityNothingHoldsAndUnchangedIsEvicted) {
  // Entity 0 is held by a COM client, entity 1 has an unsaved change, entity 2 is held through a
  // copy of the cache's reference, entity 3 was used last just now: entity 4 is the victim.
  As(At(0)).holders = 1;
  As(At(1)).SetField(u"BG_SUMMARY", u"changed");
  // The copy has to live until after the Add below, as it alone spares entity 2.
  CDispCache::EntityRef copy = At(2);
  // The returned reference is dropped at the end of this statement, so entity 3 is spared by its
  // new time alone, second 200 instead of 3.
  At(3);
  // Looking them up refreshed 0 to 2 as well; their times go back to the oldest here, so that
  // only the sparing rules keep them.
  for (int i = 0; i < 3; ++i) cache_->Entries().find(CBstr(i))->second.accessTime -= 1000;

  // The 201st entity forces one eviction. By time, entities 0 to 2 come first at second -800, but
  // they are held or changed; entity 3 now has 200, which leaves entity 4 with time 4.
  ASSERT_TRUE(cache_->Add(CBstr(u"200"), NewEntity(&gone_)));
  EXPECT_EQ(cache_->Entries().size(), 200u);
  EXPECT_EQ(gone_.load(), 1);
  // These checks come last because a hit through Cached changes the access times.
  EXPECT_FALSE(Cached(*cache_, CBstr(4)));
  for (int i : {0, 1, 2, 3, 5, 199, 200}) EXPECT_TRUE(Cached(*cache_, CBstr(i))) << i;
}

// Being in use spares an entity only while there is another to evict: the capacity is kept even
// when each cached entity is held from outside.
TEST_F(FullBugCacheTest, WhenEveryEntityIsHeldTheOldestIsStillEvicted) {
  std::vector<CDispCache::EntityRef> held;
  for (int i = 0; i < 200; ++i) {
    held.push_back(At(i));
    AdvanceSeconds(1);  // lookups refresh: entity 0 is now the least recently used
  }
  // Entity i was last used at second 200 + i, so entity 0 is the oldest of the 200 held ones.
  ASSERT_TRUE(cache_->Add(CBstr(u"200"), NewEntity(&gone_)));
  EXPECT_EQ(cache_->Entries().size(), 200u);
  EXPECT_FALSE(Cached(*cache_, CBstr(0)));
  EXPECT_TRUE(Cached(*cache_, CBstr(1)));
  EXPECT_EQ(gone_.load(), 0);  // its holder still has it
}

// A second Add under the same key answers false and leaves the first object in place, so callers
// that already share that object go on sharing it with later lookups. Key, KEY and key are one
// key.
TEST_F(ObjectCacheTest, AddingAKeyAlreadyCachedKeepsTheCachedObject) {
  CDispCache& cache = data_->GetObjectCache(CBstr(u"BUG"));
  CDispCache::EntityRef first = NewEntity();
  ASSERT_TRUE(cache.Add(CBstr(u"Key"), first));
  EXPECT_FALSE(cache.Add(CBstr(u"KEY"), NewEntity()));
  CDispCache::EntityRef found;
  ASSERT_TRUE(cache.Find(CBstr(u"key"), found));
  EXPECT_EQ(found.Get(), first.Get());
  EXPECT_EQ(cache.Entries().size(), 1u);
}

// The time is read straight from Entries(), since asking through Find would itself move it.
TEST_F(ObjectCacheTest, ALookupRefreshesTheEntrysTime) {
  CDispCache& cache = data_->GetObjectCache(CBstr(u"BUG"));
  ASSERT_TRUE(cache.Add(CBstr(u"1"), NewEntity()));
  const int64_t added = Now();
  AdvanceSeconds(30);
  EXPECT_EQ(cache.Entries().begin()->second.accessTime, added);
  ASSERT_TRUE(Cached(cache, CBstr(u"1")));
  EXPECT_EQ(cache.Entries().begin()->second.accessTime, added + 30);
}

TEST_F(ObjectCacheTest, WithCachingOffNothingIsCachedAndNoPurgeThreadStarts) {
  // The switch has to be off before the cache is first asked for, because with caching on that
  // request starts the purge thread.
  Global::GetModuleValues().enableObjectCache = 0;
  CDispCache& cache = data_->GetObjectCache(CBstr(u"BUG"));
  EXPECT_FALSE(cache.Add(CBstr(u"1"), NewEntity()));
  EXPECT_TRUE(cache.Entries().empty());
  // Add refuses while caching is off, so the entry is put in directly. It lets the test tell a
  // lookup that ignores stored entries from one that finds the cache empty.
  cache.Entries().emplace(CBstr(u"2"), CDispCache::Entry{CBstr(u"2"), NewEntity(), Now()});
  EXPECT_FALSE(Cached(cache, CBstr(u"2")));  // lookups miss whatever is stored
  EXPECT_FALSE(cache.Remove(CBstr(u"2")));
  EXPECT_FALSE(data_->PurgeThreadStarted(CProjectCaches::kObjectPurge));

  IList* list = reinterpret_cast<IList*>(0x1);  // must be overwritten
  EXPECT_EQ(data_->LookupCachedList(7, CBstr(u"BUG"), CBstr(u"ctx~~filter"), &list), 1);
  EXPECT_EQ(list, nullptr);
}

// Re-keying is not a use: the entry keeps the time of its Add, although five seconds have passed.
TEST_F(ObjectCacheTest, ChangeKeyMovesTheEntryWithItsObjectAndTime) {
  CDispCache& cache = data_->GetObjectCache(CBstr(u"BUG"));
  CDispCache::EntityRef entity = NewEntity();
  ASSERT_TRUE(cache.Add(CBstr(u"-10"), entity));
  const int64_t added = Now();
  AdvanceSeconds(5);
  EXPECT_TRUE(CDispCache::ChangeKey(cache, CBstr(u"-10"), CBstr(u"17")));
  ASSERT_EQ(cache.Entries().size(), 1u);
  const CDispCache::Entry& moved = cache.Entries().begin()->second;
  // The key is stored inside the entry as well as in the map, and both have to change together.
  EXPECT_EQ(kxtest::Text(moved.key), u"17");
  EXPECT_EQ(moved.value.Get(), entity.Get());
  EXPECT_EQ(moved.accessTime, added);

  EXPECT_FALSE(CDispCache::ChangeKey(cache, CBstr(u"-10"), CBstr(u"18")));  // nothing under the old key
  EXPECT_FALSE(CDispCache::ChangeKey(cache, CBstr(u"17"), CBstr(u"17")));
  Global::GetModuleValues().enableObjectCache = 0;
  // The third reason to refuse is the switch; the entry stays under 17, as the direct look into
  // the map confirms.
  EXPECT_FALSE(CDispCache::ChangeKey(cache, CBstr(u"17"), CBstr(u"18")));
  EXPECT_TRUE(cache.Entries().count(CBstr(u"17")));
}

TEST_F(ObjectCacheTest, KeysDifferingInCaseOnlyAreOneEntryAndMoveNothing) {
  CDispCache& cache = data_->GetObjectCache(CBstr(u"BUG"));
  ASSERT_TRUE(cache.Add(CBstr(u"abc"), NewEntity()));
  // Both spellings find the same entry, so a move that stored under the new key and then erased
  // the old one would lose the entity.
  EXPECT_FALSE(CDispCache::ChangeKey(cache, CBstr(u"abc"), CBstr(u"ABC")));
  EXPECT_EQ(cache.Entries().size(), 1u);  // not erased on the way
  EXPECT_TRUE(Cached(cache, CBstr(u"Abc")));
}

// The renamed entity wins over the one already stored under the new key. The cache held the only
// reference to the latter, so it is destroyed, and one entry remains of two.
TEST_F(ObjectCacheTest, ChangeKeyOntoAKeyInUseReplacesItsEntry) {
  CDispCache& cache = data_->GetObjectCache(CBstr(u"BUG"));
  std::atomic<int> gone{0};
  CDispCache::EntityRef renamed = NewEntity();
  ASSERT_TRUE(cache.Add(CBstr(u"-10"), renamed));
  ASSERT_TRUE(cache.Add(CBstr(u"17"), NewEntity(&gone)));
  EXPECT_TRUE(CDispCache::ChangeKey(cache, CBstr(u"-10"), CBstr(u"17")));
  CDispCache::EntityRef found;
  ASSERT_TRUE(cache.Find(CBstr(u"17"), found));
  EXPECT_EQ(found.Get(), renamed.Get());
  EXPECT_EQ(cache.Entries().size(), 1u);
  EXPECT_EQ(gone.load(), 1);
}

// False means that the entry was moved, true that nothing was. Unlike ChangeKey, the move counts
// as a use, so the time becomes the current one, nine seconds after the first Add.
TEST_F(ObjectCacheTest, LookupMovesTheEntryThroughTheAddAndAnswersFalseWhenItDid) {
  CDispCache& cache = data_->GetObjectCache(CBstr(u"BUG"));
  CDispCache::EntityRef entity = NewEntity();
  ASSERT_TRUE(cache.Add(CBstr(u"-11"), entity));
  AdvanceSeconds(9);
  EXPECT_FALSE(CDispCache::Lookup(cache, CBstr(u"-11"), CBstr(u"20")));
  ASSERT_EQ(cache.Entries().size(), 1u);
  const CDispCache::Entry& moved = cache.Entries().begin()->second;
  EXPECT_EQ(kxtest::Text(moved.key), u"20");
  EXPECT_EQ(moved.value.Get(), entity.Get());
  EXPECT_EQ(moved.accessTime, Now());  // added anew

  EXPECT_TRUE(CDispCache::Lookup(cache, CBstr(u"-11"), CBstr(u"21")));
  Global::GetModuleValues().enableObjectCache = 0;
  // With caching off nothing moves, so the answer is true although 20 is stored.
  EXPECT_TRUE(CDispCache::Lookup(cache, CBstr(u"20"), CBstr(u"21")));
  EXPECT_TRUE(cache.Entries().count(CBstr(u"20")));
}

// Dropping one entity: the object-type registry gives the table, and the subscriber of the
// entity's key is told.
class DropCachedEntityTest : public ObjectCacheTest {
 protected:
  void SetUp() override {
    ObjectCacheTest::SetUp();
    Global::CreateObjectTypeManager();
    seams_.Install(&Global::SetObjectTypeTablesMaker, &Global::MakeObjectTypeTables);
  }
  kxtest::SeamGuards seams_;
};

// The same key 12 is cached for two tables, so the drop has to pick the cache by the entity's
// type. Its result, 5, is the answer the subscriber was made with.
TEST_F(DropCachedEntityTest, TheEntityLeavesItsTablesCacheAndItsSubscriberHearsEvent16) {
  CDispCache& bug = data_->GetObjectCache(CBstr(u"BUG"));
  CDispCache& req = data_->GetObjectCache(CBstr(u"REQ"));
  ASSERT_TRUE(bug.Add(CBstr(u"12"), NewEntity()));
  ASSERT_TRUE(bug.Add(CBstr(u"13"), NewEntity()));
  ASSERT_TRUE(req.Add(CBstr(u"12"), NewEntity()));
  subs_test::Subscriber subscriber("bug 12", nullptr, 5);
  // A text set beforehand shows that the notice really delivered an empty one.
  subscriber.lastText = u"untouched";
  ASSERT_EQ(data_->Subscribe(CEntityKey(2, CBstr(u"12")), &subscriber, CEntityKey(CEntityKey::kNoKey, CBstr())), S_OK);

  EXPECT_EQ(data_->DropCachedEntity(2, _variant_t(12), nullptr), 5);
  EXPECT_FALSE(Cached(bug, CBstr(u"12")));
  EXPECT_TRUE(Cached(bug, CBstr(u"13")));
  EXPECT_TRUE(Cached(req, CBstr(u"12")));
  EXPECT_EQ(subscriber.calls.load(), 1);
  EXPECT_EQ(subscriber.lastEvent, 16);
  EXPECT_EQ(subscriber.lastText, u"");
  // The subscriber lives on the stack, so it is taken off the list before it goes out of scope.
  data_->Unsubscribe(CEntityKey(2, CBstr(u"12")), &subscriber);
}

TEST_F(DropCachedEntityTest, WithoutSubscriberItAnswers1AndAnUnknownTypeDropsNothing) {
  CDispCache& bug = data_->GetObjectCache(CBstr(u"BUG"));
  ASSERT_TRUE(bug.Add(CBstr(u"12"), NewEntity()));
  EXPECT_EQ(data_->DropCachedEntity(987654, _variant_t(12), nullptr), 1);
  EXPECT_TRUE(Cached(bug, CBstr(u"12")));
  // A text id finds the same entry as a number would. The result is 1 although the entity was
  // dropped, so it tells nothing about the cache.
  EXPECT_EQ(data_->DropCachedEntity(2, _variant_t(u"12"), nullptr), 1);
  EXPECT_FALSE(Cached(bug, CBstr(u"12")));
  // A table whose cache was never made is not made by a drop.
  EXPECT_EQ(data_->DropCachedEntity(7, _variant_t(1), nullptr), 1);
  EXPECT_EQ(data_->FindObjectCache(CBstr(u"REQ")), nullptr);
}

TEST_F(ObjectCacheTest, WithoutTheRegistryTheSubscriberIsStillTold) {
  // Without a tables maker the type cannot be turned into a table, so entity 12 stays cached while
  // the subscriber's answer, 3, is still returned.
  kxtest::SeamGuard noTables(&Global::SetObjectTypeTablesMaker, nullptr);
  CDispCache& bug = data_->GetObjectCache(CBstr(u"BUG"));
  ASSERT_TRUE(bug.Add(CBstr(u"12"), NewEntity()));
  subs_test::Subscriber subscriber("bug 12", nullptr, 3);
  ASSERT_EQ(data_->Subscribe(CEntityKey(2, CBstr(u"12")), &subscriber, CEntityKey(CEntityKey::kNoKey, CBstr())), S_OK);
  EXPECT_EQ(data_->DropCachedEntity(2, _variant_t(12), nullptr), 3);
  EXPECT_TRUE(Cached(bug, CBstr(u"12")));
  data_->Unsubscribe(CEntityKey(2, CBstr(u"12")), &subscriber);
}

}  // namespace
}  // namespace caches_test
