// The eviction of a full object cache: the least recently used entry that nothing else holds and
// that has no unsaved change, taken from the cache's order of times, in a table of cases (ties,
// entries held elsewhere, unsaved changes, lookups, re-keying, removals).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cached_entity_double.h"
#include "project_caches_fixture.h"

namespace caches_test {
namespace {

// A bounded cache of four entries "a" to "d", added in that order; `spaced` adds them one second
// apart, else all in one second.
class EvictionCase {
 public:
  explicit EvictionCase(bool spaced) {
    cache.SetCapacity(4);
    cache.SetBounded(true);
    cache.SetRefreshOnLookup(true);
    for (const char16_t* key : {u"a", u"b", u"c", u"d"}) {
      entities[key] = NewEntity(&gone);
      EXPECT_TRUE(cache.Add(CBstr(key), entities[key]));
      if (spaced) KxAdvanceTestClock(1000);
    }
    entities.clear();  // the cache holds the only reference
  }
  void Look(const char16_t* key) {
    CDispCache::EntityRef found;
    EXPECT_TRUE(cache.Find(CBstr(key), found)) << kxtest::Utf8(CBstr(key));
  }
  CDispCache::EntityRef Held(const char16_t* key) {
    CDispCache::EntityRef found;
    EXPECT_TRUE(cache.Find(CBstr(key), found)) << kxtest::Utf8(CBstr(key));
    return found;
  }
  // The keys of a, b, c, d, e, z still cached, in that order.
  std::u16string Left() {
    std::u16string left;
    for (const char16_t* key : {u"a", u"b", u"c", u"d", u"e", u"z"})
      if (cache.Entries().count(CBstr(key))) left += key;
    return left;
  }

  CDispCache cache;
  std::map<std::u16string, CDispCache::EntityRef> entities;
  std::vector<CDispCache::EntityRef> kept;
  std::atomic<int> gone{0};
};

TEST_F(ProjectCachesTest, AFullCacheEvictsTheLeastRecentlyUsedEntryItMay) {
  const struct {
    const char* name;
    bool spaced;
    std::function<void(EvictionCase&)> before;  // run before "e" is added
    std::u16string left;
    int gone;
  } cases[] = {
      {"ties: the entry whose time was set first", false, [](EvictionCase&) {}, u"bcde", 1},
      {"ties: a lookup puts the entry last", false, [](EvictionCase& c) { c.Look(u"a"); }, u"acde", 1},
      {"times: the smallest", true, [](EvictionCase&) {}, u"bcde", 1},
      {"times: a lookup refreshes", true, [](EvictionCase& c) { c.Look(u"a"); c.Look(u"b"); }, u"abde", 1},
      {"held by a client", true, [](EvictionCase& c) { As(c.Held(u"a")).holders = 1; }, u"acde", 1},
      {"held through a copy of the cache's reference", true,
       [](EvictionCase& c) { c.kept.push_back(c.Held(u"a")); }, u"acde", 1},
      {"an unsaved change", true,
       [](EvictionCase& c) {
         As(c.Held(u"a")).SetField(u"BG_STATUS", u"Open");
         As(c.Held(u"b")).holders = 1;
       },
       u"abde", 1},
      {"every entry spared: the oldest goes all the same", true,
       [](EvictionCase& c) {
         for (const char16_t* key : {u"d", u"c", u"b", u"a"}) c.kept.push_back(c.Held(key));
       },
       u"abce", 0},
      {"a re-keyed entry keeps its time", true,
       [](EvictionCase& c) { EXPECT_TRUE(CDispCache::ChangeKey(c.cache, CBstr(u"a"), CBstr(u"z"))); }, u"bcde", 1},
      {"a re-keyed entry keeps its place among ties", false,
       [](EvictionCase& c) {
         EXPECT_TRUE(CDispCache::ChangeKey(c.cache, CBstr(u"b"), CBstr(u"z")));
         c.Look(u"a");
       },
       u"acde", 1},
      {"a removed entry leaves room", true, [](EvictionCase& c) { EXPECT_TRUE(c.cache.Remove(CBstr(u"a"))); },
       u"bcde", 1},
      {"an entry moved by a lookup under a new key is the newest", true,
       [](EvictionCase& c) { EXPECT_FALSE(CDispCache::Lookup(c.cache, CBstr(u"a"), CBstr(u"z"))); }, u"cdez", 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EvictionCase c(row.spaced);
    row.before(c);
    KxAdvanceTestClock(1000);
    ASSERT_TRUE(c.cache.Add(CBstr(u"e"), NewEntity(&c.gone)));
    EXPECT_EQ(kxtest::Utf8(CBstr(c.Left().c_str())), kxtest::Utf8(CBstr(row.left.c_str())));
    EXPECT_EQ(c.gone.load(), row.gone);  // what the cache dropped, while the test's copies live
  }
}

TEST_F(ProjectCachesTest, EvictionGoesOnInOrderAsTheCacheIsRefilled) {
  // 300 entities through a cache of 200 in one second: the first 100 leave, in the order they came.
  CDispCache cache;
  cache.SetCapacity(200);
  cache.SetBounded(true);
  cache.SetRefreshOnLookup(true);
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(cache.Add(CBstr(i), NewEntity()));
  EXPECT_EQ(cache.Entries().size(), 200u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(cache.Entries().count(CBstr(i)), i < 100 ? 0u : 1u) << i;
  cache.Empty();
  ASSERT_TRUE(cache.Add(CBstr(u"after"), NewEntity()));
  EXPECT_EQ(cache.Entries().size(), 1u);
}

}  // namespace
}  // namespace caches_test
