// Keyed caches, the factory-interface cache and the lockable parts of entities.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/com/ref_ptr.h"
#include "runtime/containers/com_cache.h"
#include "runtime/containers/factory_cache.h"
#include "runtime/containers/lockable.h"
#include "support/marvalis/framework_fakes.h"

namespace {

// Counts its own destruction through a borrowed pointer, so a test can tell a released reference
// from a destroyed object. The counter must outlive every instance.
struct Tracked {
  explicit Tracked(int* gone) : gone(gone) {}
  ~Tracked() { ++*gone; }
  int* gone;
};

// The two caches differ in how a value is held: RefPtr for plain objects, CComPtr for COM
// interfaces. Hash and equality are a pair and must both ignore case.
typedef CComCache<CBstr, Tracked, RefPtr<Tracked>, cbstr_hash, cbstr_is_equal> ObjectCache;
typedef CComCache<CBstr, IList, CComPtr<IList>, cbstr_hash, cbstr_is_equal> ListCache;

TEST(ComCacheTest, KeysDifferingInCaseAreOneEntry) {
  int gone = 0;
  ObjectCache cache;
  EXPECT_EQ(cache.Capacity(), 0);
  EXPECT_FALSE(cache.Bounded());
  EXPECT_FALSE(cache.RefreshOnLookup());
  EXPECT_GE(cache.Entries().bucket_count(), 100u);
  EXPECT_FLOAT_EQ(cache.Entries().max_load_factor(), 1.0f);

  // An entry carries its key, value and access time. The key is also passed to emplace, since the
  // map's own key and the entry's copy are separate.
  ObjectCache::Entry entry{CBstr(u"Bug"), RefPtr<Tracked>(new Tracked(&gone)), 1000};
  ASSERT_TRUE(cache.Entries().emplace(entry.key, entry).second);
  auto found = cache.Entries().find(CBstr(u"BUG"));
  ASSERT_NE(found, cache.Entries().end());
  EXPECT_EQ(std::u16string(found->second.key.GetString()), u"Bug");  // stored as given
  EXPECT_EQ(found->second.accessTime, 1000);
  ObjectCache::Entry twin{CBstr(u"bug"), RefPtr<Tracked>(new Tracked(&gone)), 0};
  // The twin differs only in case, so the first entry stays and the size remains 1.
  EXPECT_FALSE(cache.Entries().emplace(twin.key, twin).second);
  EXPECT_EQ(cache.Entries().size(), 1u);
  EXPECT_EQ(cache.Entries().find(CBstr(u"Defect")), cache.Entries().end());
}

// The inner blocks end the caches' lives before the counts are read. Each local value is dropped
// at the end of its loop pass, so the cache then holds the last reference: 0 objects gone inside
// the block, 3 after it.
TEST(ComCacheTest, DestructionReleasesEveryValue) {
  int gone = 0;
  {
    ObjectCache cache;
    const char16_t* keys[] = {u"a", u"b", u"c"};
    for (const char16_t* key : keys) {
      RefPtr<Tracked> value(new Tracked(&gone));
      cache.Entries().emplace(CBstr(key), ObjectCache::Entry{CBstr(key), value, 0});
    }
    EXPECT_EQ(gone, 0);
  }
  EXPECT_EQ(gone, 3);

  // The live count is shared by all fakes in the process, so it is compared with its value at the
  // start and not with zero.
  int alive = fakes::Fake::alive;
  {
    ListCache lists;
    // The cache holds the only reference.
    lists.Entries().emplace(CBstr(u"[filter]"),
                            ListCache::Entry{CBstr(u"[filter]"), CComPtr<IList>(fakes::MakeFake<fakes::List>().get()), 0});
    EXPECT_EQ(fakes::Fake::alive, alive + 1);
  }
  EXPECT_EQ(fakes::Fake::alive, alive);
}

// Keys that compare equal must hash equally, or a lookup would search the wrong bucket. For "ab"
// the hash goes from 0 to 65 for A, then 66 + 5 * 65 = 391; an empty key leaves it at 0.
TEST(ComCacheTest, HashFoldsCase) {
  cbstr_hash hash;
  EXPECT_EQ(hash(CBstr(u"Bug")), hash(CBstr(u"BUG")));
  // h = c + 5 * h over the upper-cased units.
  EXPECT_EQ(hash(CBstr(u"ab")), static_cast<size_t>(u'B' + 5u * u'A'));
  EXPECT_EQ(hash(CBstr(u"")), 0u);
}

// The cache's add, lookup, removal and re-keying, with the module's caching switch put back
// after each test.
class ComCacheOperationsTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = Global::GetModuleValues().enableObjectCache; }
  void TearDown() override { Global::GetModuleValues().enableObjectCache = saved_; }
  RefPtr<Tracked> New() { return RefPtr<Tracked>(new Tracked(&gone_)); }

  // Declared before the two members that hold objects: members are destroyed in reverse order, so
  // objects released at the end of a test still find their counter.
  int gone_ = 0;
  // Takes the values that leave the cache, so that their destructors run when the test clears it
  // and not inside a cache call.
  ObjectCache::Dropped dropped_;
  ObjectCache cache_;

 private:
  LONG saved_ = 1;
};

// Add evicts at most one entry and does not trim down to the capacity. With capacity 3 and four
// entries, turning the bound on and adding e removes b, the oldest at time 10, and leaves 4 - 1 +
// 1 = 4.
TEST_F(ComCacheOperationsTest, ABoundedFullCacheEvictsTheOldestEntryBeforeAdding) {
  cache_.SetCapacity(3);
  const struct {
    const char16_t* key;
    int64_t time;
  } added[] = {{u"a", 30}, {u"b", 10}, {u"c", 20}};
  for (const auto& row : added) ASSERT_TRUE(cache_.Add(CBstr(row.key), New(), row.time, dropped_));
  EXPECT_TRUE(dropped_.empty());
  // Unbounded: the capacity is not enforced.
  ASSERT_TRUE(cache_.Add(CBstr(u"d"), New(), 40, dropped_));
  EXPECT_EQ(cache_.Entries().size(), 4u);
  cache_.SetBounded(true);
  ASSERT_TRUE(cache_.Add(CBstr(u"e"), New(), 50, dropped_));
  EXPECT_EQ(cache_.Entries().size(), 4u);
  EXPECT_EQ(cache_.Entries().count(CBstr(u"b")), 0u);  // time 10
  ASSERT_EQ(dropped_.size(), 1u);
  EXPECT_EQ(gone_, 0);  // the owner releases what was dropped
  dropped_.clear();
  EXPECT_EQ(gone_, 1);
  // A key present keeps its entry (the eviction happens all the same).
  RefPtr<Tracked> again = New();
  // The oldest entry is now c at 20, so the eviction made for this refused add does not touch e at
  // 50. The entry keeps its first value and time.
  EXPECT_FALSE(cache_.Add(CBstr(u"E"), again, 60, dropped_));
  EXPECT_EQ(cache_.Entries().find(CBstr(u"e"))->second.accessTime, 50);
  EXPECT_NE(cache_.Entries().find(CBstr(u"e"))->second.value.Get(), again.Get());
}

// The time passed to Lookup counts only with refreshing on: the lookup at 200 leaves 100 in place,
// the one at 300 replaces it. A time that is not refreshed makes eviction go by age and not by
// use.
TEST_F(ComCacheOperationsTest, LookupsRefreshOnlyWhenAskedTo) {
  ASSERT_TRUE(cache_.Add(CBstr(u"Key"), New(), 100, dropped_));
  RefPtr<Tracked> found;
  ASSERT_TRUE(cache_.Lookup(CBstr(u"KEY"), found, 200));
  EXPECT_EQ(found.Get(), cache_.Entries().begin()->second.value.Get());
  EXPECT_EQ(cache_.Entries().begin()->second.accessTime, 100);
  cache_.SetRefreshOnLookup(true);
  ASSERT_TRUE(cache_.Lookup(CBstr(u"key"), found, 300));
  EXPECT_EQ(cache_.Entries().begin()->second.accessTime, 300);
  EXPECT_FALSE(cache_.Lookup(CBstr(u"other"), found, 400));
}

// Re-keying moves the same object and its access time to the new key, and fails when the keys are
// the same or the old one is absent. Of the two objects made, Remove hands over one and Clear the
// other, so both go when the list is cleared.
TEST_F(ComCacheOperationsTest, RemovalReKeyingAndClearingHandTheValuesToTheOwner) {
  ASSERT_TRUE(cache_.Add(CBstr(u"-10"), New(), 5, dropped_));
  ASSERT_TRUE(cache_.Add(CBstr(u"7"), New(), 6, dropped_));
  Tracked* moved = cache_.Entries().find(CBstr(u"-10"))->second.value.Get();
  EXPECT_TRUE(cache_.Rekey(CBstr(u"-10"), CBstr(u"17"), dropped_));
  EXPECT_EQ(cache_.Entries().count(CBstr(u"-10")), 0u);
  EXPECT_EQ(cache_.Entries().find(CBstr(u"17"))->second.value.Get(), moved);
  EXPECT_EQ(cache_.Entries().find(CBstr(u"17"))->second.accessTime, 5);
  EXPECT_FALSE(cache_.Rekey(CBstr(u"17"), CBstr(u"17"), dropped_));
  EXPECT_FALSE(cache_.Rekey(CBstr(u"99"), CBstr(u"98"), dropped_));
  EXPECT_TRUE(cache_.Remove(CBstr(u"7"), dropped_));
  EXPECT_FALSE(cache_.Remove(CBstr(u"7"), dropped_));
  cache_.Clear(dropped_);
  EXPECT_TRUE(cache_.Entries().empty());
  EXPECT_EQ(gone_, 0);
  dropped_.clear();
  EXPECT_EQ(gone_, 2);
}

// The switch is read on each operation and not when the cache is built. The entry added before it
// went off stays stored, but cannot be looked up, removed or re-keyed until it is on again.
TEST_F(ComCacheOperationsTest, WithCachingOffAddsStoreNothingLookupsMissAndRemovalsKeep) {
  ASSERT_TRUE(cache_.Add(CBstr(u"a"), New(), 1, dropped_));
  Global::GetModuleValues().enableObjectCache = 0;
  EXPECT_FALSE(cache_.Add(CBstr(u"b"), New(), 2, dropped_));
  RefPtr<Tracked> found;
  EXPECT_FALSE(cache_.Lookup(CBstr(u"a"), found, 3));
  EXPECT_FALSE(cache_.Remove(CBstr(u"a"), dropped_));
  EXPECT_FALSE(cache_.Rekey(CBstr(u"a"), CBstr(u"c"), dropped_));
  EXPECT_EQ(cache_.Entries().size(), 1u);
  EXPECT_TRUE(found.IsNull());
}

// Slots are numbered from 0 to kSlotCount - 1, and a number outside that range gives null, so a
// caller must check before dereferencing. Interfaces without a slot are kept in a map by their
// GUID.
TEST(FactoryCacheTest, SlotsAndFurtherInterfaces) {
  int alive = fakes::Fake::alive;
  {
    CFactoryInterfaceCache cache;
    for (int kind = 0; kind < CFactoryInterfaceCache::kSlotCount; ++kind) {
      ASSERT_NE(cache.Slot(kind), nullptr);
      EXPECT_FALSE(*cache.Slot(kind));
    }
    EXPECT_EQ(cache.Slot(-1), nullptr);
    EXPECT_EQ(cache.Slot(CFactoryInterfaceCache::kSlotCount), nullptr);
    EXPECT_GE(cache.Further().bucket_count(), 100u);

    // The cache holds the only references.
    *cache.Slot(3) = static_cast<IBaseFactory*>(fakes::MakeFake<fakes::Factory>().get());
    GUID id = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    cache.Further()[id] = static_cast<IBaseFactory*>(fakes::MakeFake<fakes::Factory>().get());
    // The pointers MakeFake returned are gone by now, so two more live fakes than at the start
    // means the cache added its own references.
    EXPECT_EQ(fakes::Fake::alive, alive + 2);

    // Empties the slots and the map but leaves the cache usable: a slot is filled again right
    // after, for the destructor to release.
    cache.ReleaseAll();
    EXPECT_EQ(fakes::Fake::alive, alive);
    EXPECT_FALSE(*cache.Slot(3));
    EXPECT_TRUE(cache.Further().empty());

    *cache.Slot(79) = static_cast<IBaseFactory*>(fakes::MakeFake<fakes::Factory>().get());
  }
  EXPECT_EQ(fakes::Fake::alive, alive);  // destruction releases what is still held
}

class LockedEntity : public CLockable {
 public:
  // Fills the inherited lock members directly, so the test covers only the getters and no locking
  // procedure.
  void Lock(const char16_t* user, const char16_t* machine) {
    locked_ = true;
    lockUser_ = user;
    clientMachineName_ = machine;
  }
};

TEST(LockableTest, StartsUnlockedAndKeepsLockMembers) {
  LockedEntity entity;
  EXPECT_FALSE(entity.IsLocked());
  EXPECT_TRUE(entity.LockUser().IsEmpty());
  EXPECT_TRUE(entity.LockMachine().IsEmpty());
  entity.Lock(u"alice", u"HOST1");
  EXPECT_TRUE(entity.IsLocked());
  EXPECT_EQ(std::u16string(entity.LockUser().GetString()), u"alice");
  EXPECT_EQ(std::u16string(entity.LockMachine().GetString()), u"HOST1");
}

// The two LockData calls need two UnlockData calls. After the first unlock this thread still owns
// the lock, so the counter stays 1; after the second the other thread adds its 10 and the result
// is 11.
TEST(EntityDataLockTest, ExcludesOtherThreadsAndIsReentrant) {
  CEntityDataLock lock;
  int counter = 0;
  lock.LockData();
  lock.LockData();  // re-entrant on one thread
  std::thread other([&] {
    lock.LockData();
    counter += 10;
    lock.UnlockData();
  });
  counter = 1;
  lock.UnlockData();
  EXPECT_EQ(counter, 1);  // the other thread still waits
  lock.UnlockData();
  // Joining first makes the other thread's write visible and finished before the last read.
  other.join();
  EXPECT_EQ(counter, 11);
}

}  // namespace
