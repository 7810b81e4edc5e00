// The data cache (take-once record texts, merging, the age rule of a removal) and the list cache
// (per connection and table, the removal modes, dropping one connection's lists, invalidation).
#include <gtest/gtest.h>

#include "cached_entity_double.h"
#include "connection/project_map_steps.h"
#include "project_caches_fixture.h"
#include "runtime/constants/project_map.h"
#include "support/cfrec_items.h"
#include "support/marvalis/framework_fakes.h"

namespace caches_test {
namespace {

using DataCacheTest = ProjectCachesTest;
using ListCacheTest = ProjectCachesTest;
using kx::test::RecordItems;

// Writes the items through the record writer, so the caches get text in the form the tests later
// read back with ReadWithCFRec and compare field by field rather than as raw text.
CBstr Record(const RecordItems& items) { return CBstr(kx::test::WriteWithCFRec(items).c_str()); }

TEST_F(DataCacheTest, AStoredTextIsHandedOutOnce) {
  EXPECT_EQ(data_->PutCachedData(CBstr(u"BUG"), CBstr(u"12"), Record({{u"A", u"1"}})), 0);
  // By the time one text has been stored, the purge thread for the data cache must report itself
  // started.
  EXPECT_TRUE(data_->PurgeThreadStarted(CProjectCaches::kDataPurge));
  // The variable is filled beforehand so that a call which leaves its output alone cannot pass:
  // the hit has to replace this text, and the later miss has to clear it.
  CBstr text(u"left over");
  // The table name was stored as BUG and is found as bug. This read also takes the entry out,
  // which is why the same key answers 1 below.
  EXPECT_EQ(data_->GetCachedData(CBstr(u"bug"), CBstr(u"12"), text), 0);
  EXPECT_EQ(kx::test::ReadWithCFRec(kxtest::Text(text)), (RecordItems{{u"A", u"1"}}));
  text = CBstr(u"left over");
  EXPECT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"12"), text), 1);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(data_->GetCachedData(CBstr(u"REQ"), CBstr(u"12"), text), 1);
  // An empty text stored answers 1 too.
  data_->PutCachedData(CBstr(u"BUG"), CBstr(u"13"), CBstr());
  EXPECT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"13"), text), 1);
}

// Merging goes field by field: A exists only in the first text and stays, B is in both and takes
// the newer 3, C is added.
TEST_F(DataCacheTest, AKeyStoredAgainIsMergedAndRestamped) {
  data_->PutCachedData(CBstr(u"BUG"), CBstr(u"12"), Record({{u"A", u"1"}, {u"B", u"2"}}));
  AdvanceSeconds(100);
  data_->PutCachedData(CBstr(u"BUG"), CBstr(u"12"), Record({{u"B", u"3"}, {u"C", u"4"}}));
  AdvanceSeconds(30);
  // Stored again 30 s ago: a removal that keeps entries up to 60 s old keeps it.
  EXPECT_EQ(data_->RemoveCachedData(CBstr(u"BUG"), CBstr(u"12"), 60), 0);
  CBstr text;
  ASSERT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"12"), text), 0);
  EXPECT_EQ(kx::test::ReadWithCFRec(kxtest::Text(text)), (RecordItems{{u"A", u"1"}, {u"B", u"3"}, {u"C", u"4"}}));
}

// The limit is inclusive: an entry 60 s old survives an age of 60 and one of 61 s does not. An age
// of 0 removes without regard to time, even an entry stored in the same second.
TEST_F(DataCacheTest, ARemovalKeepsOnlyEntriesYoungerThanItsAge) {
  Global::GetModuleValues().dataCacheClean = 100000;  // no sweep while the clock moves here
  const struct {
    ULONGLONG storedAgo;
    LONG maxAge;
    bool kept;
  } cases[] = {{30, 60, true}, {60, 60, true}, {61, 60, false}, {0, 0, false}, {900, 0, false}};
  for (const auto& row : cases) {
    data_->PutCachedData(CBstr(u"BUG"), CBstr(u"12"), Record({{u"A", u"1"}}));
    AdvanceSeconds(row.storedAgo);
    // The removal answers 0 whether the entry was kept or erased, so only the read that follows
    // can tell the two apart.
    EXPECT_EQ(data_->RemoveCachedData(CBstr(u"BUG"), CBstr(u"12"), row.maxAge), 0);
    CBstr text;
    // Reading also takes out an entry that was kept, so the next row starts from an empty cache
    // and its record is not merged into an older one with an older time.
    EXPECT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"12"), text), row.kept ? 0 : 1)
        << row.storedAgo << " s old, age " << row.maxAge;
  }
}

TEST_F(DataCacheTest, RemovalsOfWhatIsAbsentAndOfAWholeCategoryAnswer1) {
  EXPECT_EQ(data_->RemoveCachedData(CBstr(u"BUG"), CBstr(u"12"), 0), 1);
  data_->PutCachedData(CBstr(u"BUG"), CBstr(u"12"), Record({{u"A", u"1"}}));
  data_->PutCachedData(CBstr(u"BUG"), CBstr(u"13"), Record({{u"A", u"2"}}));
  data_->PutCachedData(CBstr(u"REQ"), CBstr(u"12"), Record({{u"A", u"3"}}));
  EXPECT_EQ(data_->RemoveCachedData(CBstr(u"BUG"), CBstr(u"14"), 0), 1);
  // An empty key removes the whole category and still answers 1, the same as a key that is absent.
  // The reads below show that both BUG entries went and REQ stayed.
  EXPECT_EQ(data_->RemoveCachedData(CBstr(u"BUG"), CBstr(), 0), 1);
  CBstr text;
  EXPECT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"12"), text), 1);
  EXPECT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"13"), text), 1);
  EXPECT_EQ(data_->GetCachedData(CBstr(u"REQ"), CBstr(u"12"), text), 0);
}

// A list cache with lists under the given keys for connection 1 and table BUG.
class ListCacheKeysTest : public ListCacheTest {
 protected:
  // The local pointer gives up its reference on return, so from then on the cache alone keeps the
  // list alive. The tests that count living fakes depend on this.
  void Put(ULONGLONG connection, const char16_t* table, const char16_t* key) {
    CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
    data_->PutCachedList(list, connection, CBstr(table), CBstr(key));
  }
  // Counts as present only when the lookup answers 0 and also hands out a list. Unlike a record
  // text, a list stays cached after a lookup, so asking does not disturb later checks.
  bool Has(ULONGLONG connection, const char16_t* table, const char16_t* key) {
    CComPtr<IList> list;
    return data_->LookupCachedList(connection, CBstr(table), CBstr(key), &list) == 0 && list;
  }
};

TEST_F(ListCacheKeysTest, AHitHandsOutTheStoredListCounted) {
  CComPtr<fakes::List> stored = kxtest::MakeFake<fakes::List>();
  data_->PutCachedList(stored, 1, CBstr(u"BUG"), CBstr(u"ctx~~filter"));
  EXPECT_TRUE(data_->PurgeThreadStarted(CProjectCaches::kListPurge));
  // A raw pointer is used so that the reference added by the lookup is visible: the test has to
  // release it by hand.
  IList* found = nullptr;
  ASSERT_EQ(data_->LookupCachedList(1, CBstr(u"bug"), CBstr(u"CTX~~FILTER"), &found), 0);
  EXPECT_EQ(found, static_cast<IList*>(stored.p));
  found->Release();
  EXPECT_FALSE(Has(2, u"BUG", u"ctx~~filter"));   // another connection
  EXPECT_FALSE(Has(1, u"REQ", u"ctx~~filter"));   // another table
  // A key present keeps its list.
  data_->PutCachedList(kxtest::MakeFake<fakes::List>(), 1, CBstr(u"BUG"), CBstr(u"ctx~~filter"));
  CComPtr<IList> again;
  ASSERT_EQ(data_->LookupCachedList(1, CBstr(u"BUG"), CBstr(u"ctx~~filter"), &again), 0);
  EXPECT_EQ(again.p, static_cast<IList*>(stored.p));
}

// Mode 0 erases the one key equal to the given text, ignoring case. Mode 1 erases the keys that
// begin with the given context and its ~~ separator, with case respected: K takes K~~x and K~~y
// but leaves KX~~x, k~~z and the bare K. An empty key in mode 1 erases everything for that
// connection and table, and mode 2 erases nothing.
TEST_F(ListCacheKeysTest, RemovalModesEraseWhatTheirKeyNames) {
  // Keys equal ignoring case are one entry, so the context in other letter case has its own filter.
  const char16_t* keys[] = {u"K~~x", u"K~~y", u"KX~~x", u"k~~z", u"K", u"Q~~x"};
  const struct {
    const char16_t* key;
    SHORT mode;
    std::vector<bool> left;  // per key above
  } cases[] = {
      {u"K", 1, {false, false, true, true, true, true}},
      {u"k~~X", 0, {false, true, true, true, true, true}},  // one key, letter case ignored
      {u"K", 0, {true, true, true, true, false, true}},
      {u"", 1, {false, false, false, false, false, false}},
      {u"K", 2, {true, true, true, true, true, true}},
      {u"Z", 1, {true, true, true, true, true, true}},
  };
  for (const auto& row : cases) {
    for (const char16_t* key : keys) Put(1, u"BUG", key);
    Put(2, u"BUG", u"K~~x");
    data_->RemoveCachedLists(CBstr(row.key), 1, CBstr(u"BUG"), row.mode);
    for (size_t i = 0; i < std::size(keys); ++i) {
      EXPECT_EQ(Has(1, u"BUG", keys[i]), row.left[i]) << "mode " << row.mode << " key " << kxtest::Utf8(row.key)
                                                      << ": " << kxtest::Utf8(keys[i]);
    }
    EXPECT_TRUE(Has(2, u"BUG", u"K~~x"));  // only the given connection's lists
    // Clears what the row left for connection 1, so that every row starts with the same six keys.
    data_->RemoveCachedLists(CBstr(), 1, CBstr(u"BUG"), 1);
  }
}

TEST_F(ListCacheKeysTest, DroppingOneConnectionsListsLeavesAnothersOfTheSameTable) {
  // Living fakes are counted against this starting value, so objects made elsewhere do not matter.
  int alive = fakes::Fake::alive;
  Put(1, u"BUG", u"a~~1");
  Put(1, u"REQ", u"a~~1");
  Put(2, u"BUG", u"a~~1");
  EXPECT_EQ(fakes::Fake::alive, alive + 3);
  data_->DropConnectionLists(1);
  EXPECT_EQ(fakes::Fake::alive, alive + 1);  // released
  EXPECT_FALSE(Has(1, u"BUG", u"a~~1"));
  EXPECT_FALSE(Has(1, u"REQ", u"a~~1"));
  EXPECT_TRUE(Has(2, u"BUG", u"a~~1"));
}

// Runs through all eight flag combinations. Bit 1 empties the object cache, bit 2 the lists and
// bit 4 the record texts; with flags 5, for example, the entity and the text are gone while the
// list is still found.
TEST_F(ListCacheKeysTest, InvalidationEmptiesTheCachesItsFlagsName) {
  for (LONG flags = 0; flags < 8; ++flags) {
    CDispCache& bug = data_->GetObjectCache(CBstr(u"BUG"));
    bug.Add(CBstr(u"1"), NewEntity());
    data_->PutCachedData(CBstr(u"BUG"), CBstr(u"1"), CBstr(u"{\r\nA:1\r\n}\r\n"));
    Put(1, u"BUG", u"a~~1");
    Put(2, u"BUG", u"a~~1");
    Put(1, u"REQ", u"a~~1");
    data_->InvalidateCaches(1, CBstr(u"BUG"), flags);
    CDispCache::EntityRef entity;
    EXPECT_EQ(bug.Find(CBstr(u"1"), entity), !(flags & 1)) << flags;
    EXPECT_EQ(Has(1, u"BUG", u"a~~1"), !(flags & 2)) << flags;
    CBstr text;
    // Where bit 4 is not set, this read takes the text out, so nothing is left to merge with in
    // the next round.
    EXPECT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"1"), text), (flags & 4) ? 1 : 0) << flags;
    // Lists of another connection or another table survive whatever the flags are.
    EXPECT_TRUE(Has(2, u"BUG", u"a~~1"));
    EXPECT_TRUE(Has(1, u"REQ", u"a~~1"));
  }
  // The object flag makes the table's cache when there is none yet.
  EXPECT_EQ(data_->FindObjectCache(CBstr(u"TEST")), nullptr);
  data_->InvalidateCaches(1, CBstr(u"TEST"), 1);
  EXPECT_NE(data_->FindObjectCache(CBstr(u"TEST")), nullptr);
}

TEST_F(ListCacheKeysTest, ShutdownEmptiesEveryCache) {
  // Holds the number of living fakes before the list is stored; the shutdown has to bring the
  // count back to it.
  int gone_before = fakes::Fake::alive;
  std::atomic<int> gone{0};
  data_->GetObjectCache(CBstr(u"BUG")).Add(CBstr(u"1"), NewEntity(&gone));
  data_->PutCachedData(CBstr(u"BUG"), CBstr(u"1"), CBstr(u"{\r\nA:1\r\n}\r\n"));
  Put(1, u"BUG", u"a~~1");
  data_->Shutdown();
  EXPECT_EQ(gone.load(), 1);
  EXPECT_EQ(fakes::Fake::alive, gone_before);
  CBstr text;
  EXPECT_EQ(data_->GetCachedData(CBstr(u"BUG"), CBstr(u"1"), text), 1);
  // The object cache can still be asked for after a shutdown and is then empty.
  EXPECT_TRUE(data_->GetObjectCache(CBstr(u"BUG")).Entries().empty());
}

// Connections are known to the list cache by their link context's serial number: the one that
// leaves a project another still uses takes only its own lists with it.
TEST(ProjectMapListsTest, ALeavingConnectionTakesOnlyItsOwnLists) {
  Global::CreateProjectMap();
  const CBstr key(u"srv@@Default@@Demo");
  ProjectDataRef entry;
  ASSERT_EQ(Global::EnterProjectMap(key, CBstr(), false, &entry), S_OK);
  // The second entry under the same key counts a second connection on the same project data, so
  // the first leave below is not the last.
  ASSERT_EQ(Global::EnterProjectMap(key, CBstr(), false), S_OK);
  for (ULONGLONG connection : {11ull, 12ull}) {
    entry->PutCachedList(kxtest::MakeFake<fakes::List>(), connection, CBstr(u"BUG"), CBstr(u"c~~f"));
  }
  {
    // The map's lock is held for the leave and given up at the closing brace, before the lookups.
    KxSectionLock lock(ProjectMap_CS);
    EXPECT_TRUE(Global::LeaveProjectMap(key, 11));
  }
  CComPtr<IList> list;
  EXPECT_EQ(entry->LookupCachedList(11, CBstr(u"BUG"), CBstr(u"c~~f"), &list), 1);
  EXPECT_EQ(entry->LookupCachedList(12, CBstr(u"BUG"), CBstr(u"c~~f"), &list), 0);
  // Empties the pointer before its address is passed to the last lookup.
  list.Release();
  {
    KxSectionLock lock(ProjectMap_CS);
    EXPECT_TRUE(Global::LeaveProjectMap(key, 12));
  }
  // The test's own reference keeps the project data alive after the last leave, so its emptied
  // cache can still be asked.
  EXPECT_EQ(entry->LookupCachedList(12, CBstr(u"BUG"), CBstr(u"c~~f"), &list), 1);  // shut down: emptied
  // Gives up that reference before the map is destroyed.
  entry = ProjectDataRef();
  Global::DestroyProjectMap();
}

}  // namespace
}  // namespace caches_test
