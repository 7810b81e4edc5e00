// The list cache: per connection and table, lists by list key.
#include <string_view>

#include "connection/project_caches.h"
#include "runtime/cache/cache_settings.h"

namespace {

constexpr WCHAR kContextSeparator[] = u"~~";
constexpr WCHAR kGroupingPrefix[] = u"~~GROUPING";
// Must equal the character count of kGroupingPrefix, two tildes and eight letters:
// ListAgeMultiplier cuts keys to this length before comparing them.
constexpr int kGroupingPrefixLength = 10;

struct ListAgeRow {
  const WCHAR* table;
  int64_t multiplier;
};

// Tables whose lists live longer than the base age, whatever their keys.
constexpr ListAgeRow kListAgeMultipliers[] = {
    {u"HOSTS", 20},
    {u"HOST_GROUP", 20},
    {u"CYCLE", 20},
    {u"BP_STEP_PARAM", 100},
};
constexpr int64_t kGroupingMultiplier = 120;
// Lists of this table are dropped by every sweep.
constexpr WCHAR kAlwaysDroppedTable[] = u"STEP";

// The table decides first and the key second: a grouping key in CYCLE gets 20, not 120. Both
// comparisons ignore case.
int64_t ListAgeMultiplier(const CBstr& tableName, const CBstr& listKey) {
  for (const ListAgeRow& row : kListAgeMultipliers) {
    if (lstrcmpiW(row.table, tableName) == 0) return row.multiplier;
  }
  // The key must be longer than the prefix; a key that is just the prefix gets the ordinary factor
  // 1.
  if (listKey.GetLength() > kGroupingPrefixLength &&
      lstrcmpiW(CBstr(listKey.Left(kGroupingPrefixLength)), kGroupingPrefix) == 0) {
    return kGroupingMultiplier;
  }
  return 1;
}

// A text shorter than the prefix yields a shorter view and so compares unequal, with no length
// check needed.
bool StartsWith(const CBstr& text, const CBstr& prefix) {
  return std::u16string_view(text.GetString(), text.GetLength())
             .substr(0, prefix.GetLength()) == std::u16string_view(prefix.GetString(), prefix.GetLength());
}

}  // namespace

// The caller holds the project lock, which guards both map levels. A missing connection or table
// is created here, so even a lookup or a removal leaves an empty cache behind.
std::shared_ptr<CListCache> CProjectCaches::ListCacheLocked(ULONGLONG connectionId, const CBstr& tableName) {
  auto connection = listCaches_.find(connectionId);
  if (connection == listCaches_.end()) {
    connection = listCaches_.emplace(connectionId, TableLists()).first;
    StartPurgeThread(kListPurge);
  }
  std::shared_ptr<CListCache>& cache = connection->second[tableName];
  if (!cache) cache = std::make_shared<CListCache>();  // capacity 0, both flags off
  return cache;
}

std::shared_ptr<CListCache> CProjectCaches::GetListCache(ULONGLONG connectionId, const CBstr& tableName) {
  KxSectionLock lock(projectLock_);
  return ListCacheLocked(connectionId, tableName);
}

int CProjectCaches::LookupCachedList(ULONGLONG connectionId, const CBstr& tableName, const CBstr& listKey,
                                     IList** list) {
  if (!list) return 1;
  *list = nullptr;
  // The cache is kept alive by its counted reference even if its connection's lists are dropped
  // meanwhile.
  std::shared_ptr<CListCache> cache = GetListCache(connectionId, tableName);
  // Declared outside the guarded block, so the list cache's lock is already left when the
  // reference passes to the caller.
  CComPtr<IList> found;
  {
    CListCache::Guard guard(cache->Lock());
    if (!cache->Lookup(listKey, found, CacheManager::NowSeconds())) return 1;
  }
  *list = found.Detach();
  return 0;
}

void CProjectCaches::PutCachedList(IList* list, ULONGLONG connectionId, const CBstr& tableName,
                                   const CBstr& listKey) {
  // Tested first, so that with caching off neither map entries nor the purge thread come into
  // being.
  if (!CListCache::CachingEnabled()) return;
  CComPtr<IList> held(list);  // the list is held for the call
  std::shared_ptr<CListCache> cache = GetListCache(connectionId, tableName);
  // Locals are destroyed in reverse order, so declaring this before the guard means the lock is
  // left before the dropped lists are released.
  CListCache::Dropped dropped;
  CListCache::Guard guard(cache->Lock());
  cache->Add(listKey, held, CacheManager::NowSeconds(), dropped);
}

void CProjectCaches::RemoveCachedLists(const CBstr& listKey, ULONGLONG connectionId, const CBstr& tableName,
                                       SHORT mode) {
  CListCache::Dropped dropped;  // released after both locks
  KxSectionLock lock(projectLock_);
  std::shared_ptr<CListCache> cache = ListCacheLocked(connectionId, tableName);
  CListCache::Guard guard(cache->Lock());
  if (mode == 0) {
    auto found = cache->Entries().find(listKey);
    if (found != cache->Entries().end()) cache->Take(found, dropped);
  } else if (mode == 1) {
    if (listKey.IsEmpty()) {
      cache->Clear(dropped);
      return;
    }
    // The separator keeps similar keys apart: "A" removes "A~~1" but neither "AB~~1" nor the plain
    // key "A".
    const CBstr prefix = listKey + kContextSeparator;
    for (auto entry = cache->Entries().begin(); entry != cache->Entries().end();) {
      // Take removes the entry and gives back the iterator to go on from; advancing the old one
      // after the removal would be invalid.
      entry = StartsWith(entry->second.key, prefix) ? cache->Take(entry, dropped) : std::next(entry);
    }
  }
}

void CProjectCaches::DropConnectionLists(ULONGLONG connectionId) {
  TableLists dropped;  // released after the lock
  KxSectionLock lock(projectLock_);
  auto found = listCaches_.find(connectionId);
  if (found == listCaches_.end()) return;
  // A caller that still holds one of these caches through its shared_ptr can go on using it, but
  // GetListCache no longer finds it and makes a new one.
  dropped.swap(found->second);
  listCaches_.erase(found);
}

void CProjectCaches::SweepLists(int64_t now) {
  const int64_t rate = Global::GetModuleValues().listCacheRate;
  CListCache::Dropped dropped;  // released after the locks
  KxSectionLock lock(projectLock_);
  for (auto& connection : listCaches_) {
    for (auto& table : connection.second) {
      const bool dropAll = lstrcmpiW(table.first, kAlwaysDroppedTable) == 0;
      CListCache& cache = *table.second;
      // Taken after the project lock, the order RemoveCachedLists also uses; reversing it in one
      // place could deadlock the two.
      CListCache::Guard guard(cache.Lock());
      for (auto entry = cache.Entries().begin(); entry != cache.Entries().end();) {
        const int64_t age = now - entry->second.accessTime;
        // With a rate of 60, an ordinary list goes at age 60, one of HOSTS at 1200 and one with a
        // grouping key at 7200. The age counts from accessTime, and reaching the limit is enough.
        const bool aged = dropAll || age >= rate * ListAgeMultiplier(table.first, entry->second.key);
        entry = aged ? cache.Take(entry, dropped) : std::next(entry);
      }
    }
  }
}
