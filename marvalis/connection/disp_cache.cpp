#include "connection/disp_cache.h"

#include "runtime/cache/cache_settings.h"

namespace {

struct TableCapacityRow {
  const WCHAR* table;
  LONG capacity;
};

// Tables whose object caches hold more (or fewer) than the default.
constexpr TableCapacityRow kTableCapacities[] = {
    {u"BUG", 200},
    {u"TEST", 200},
    {u"CYCLE", 200},
    {u"TESTCYCL", 1000},
    {u"REQ", 800},
    {u"STEP", 2000},
    {u"DESSTEPS", 2000},
    {u"CONDITION", 3000},
    {u"BPM_ELEMENTS", 3000},
    {u"BPM_MODELS", 200},
    {u"BPM_MODEL_FOLDERS", 300},
    {u"COMPONENT", 500},
    {u"COMPONENT_FOLDER", 500},
    {u"FRAMEWORK_PARAM", 3000},
    {u"COMPONENT_STEP", 2000},
    {u"BP_STEP_PARAM", 3000},
    {u"RELEASE_FOLDERS", 1000},
    {u"RELEASES", 1000},
    {u"RELEASE_CYCLES", 2000},
    {u"LIBRARY_FOLDERS", 1000},
    {u"LIBRARIES", 1000},
    {u"LIBRARY_PARTS_DEFS", 2000},
    {u"BASELINE_ROOTS", 50},
    {u"FAVORITE_FOLDERS", 1000},
    {u"FAVORITES", 2000},
    {u"ANALYSIS_ITEM_FOLDERS", 1000},
    {u"ANALYSIS_ITEMS", 500},
    {u"ANALYSIS_ITEM_FILES", 4000},
    {u"RESOURCES", 3000},
    {u"RESOURCE_FOLDERS", 3000},
    {u"USER_ASSETS", 3000},
    {u"ASSET_REPOSITORY_ITEMS", 3000},
    {u"ASSET_RELATIONS", 3000},
    {u"DASHBOARD_FOLDERS", 1000},
    {u"DASHBOARD_PAGES", 2000},
    {u"DASHBOARD_PAGE_ITEMS", 4000},
    {u"KESSA_KPIS", 1000},
    {u"STEP_PARAMS", 3000},
    {u"TEST_CONFIGS", 1000},
    {u"TEST_CRITERIA", 1000},
};
constexpr LONG kDefaultTableCapacity = 50;

}  // namespace

CDispCache::~CDispCache() {
  // Whatever is still cached goes with the cache; the owner empties it first when releasing the
  // entities must happen outside its locks.
  Dropped dropped;
  Clear(dropped);
}

LONG CDispCache::TableCapacity(const WCHAR* tableName) {
  if (!tableName) return kDefaultTableCapacity;
  for (const TableCapacityRow& row : kTableCapacities) {
    if (lstrcmpiW(row.table, tableName) == 0) return row.capacity;
  }
  return kDefaultTableCapacity;
}

bool CDispCache::Evictable(const Entry& entry) {
  // One holder of the cache's reference: the cache itself. The entity's own answers cover the
  // holders that reach it by other references (its COM object's clients).
  const ICachedEntity* entity = entry.value.Get();
  if (entry.value.RefCount() != 1) return false;
  return !entity || (!entity->IsHeldElsewhere() && !entity->HasUnsavedChanges());
}

void CDispCache::Place(Node& node, uint64_t sequence) {
  auto placed = places_.find(&node);
  if (placed != places_.end()) {
    order_.erase(placed->second);
    places_.erase(placed);
  }
  if (sequence == 0) sequence = ++nextSequence_;
  places_.emplace(&node, order_.emplace(std::make_pair(node.second.accessTime, sequence), &node).first);
}

CDispCache::Map::iterator CDispCache::TakeOrdered(Map::iterator position, Dropped& dropped) {
  auto placed = places_.find(&*position);
  if (placed != places_.end()) {
    order_.erase(placed->second);
    places_.erase(placed);
  }
  return Take(position, dropped);
}

void CDispCache::EvictUnused(Dropped& dropped) {
  // The first evictable entry in the order has the smallest time among the evictable ones.
  for (const auto& [time, node] : order_) {
    if (!Evictable(node->second)) continue;
    TakeOrdered(Entries().find(node->first), dropped);
    return;
  }
}

bool CDispCache::AddLocked(const CBstr& objectKey, const EntityRef& entity, int64_t now, Dropped& dropped) {
  if (!CachingEnabled()) return false;
  const auto full = [this] { return Capacity() != 0 && Entries().size() >= static_cast<size_t>(Capacity()); };
  if (full()) EvictUnused(dropped);
  // The template's add evicts the entry with the smallest time whatever holds it; the front of the
  // order is that entry.
  if (Bounded() && full() && !order_.empty()) TakeOrdered(Entries().find(order_.begin()->second->first), dropped);
  if (!CComCache::Add(objectKey, entity, now, dropped)) return false;
  Place(*Entries().find(objectKey));
  return true;
}

bool CDispCache::Add(const CBstr& objectKey, const EntityRef& entity) {
  Dropped dropped;  // released after the lock
  Guard guard(lock_);
  return AddLocked(objectKey, entity, CacheManager::NowSeconds(), dropped);
}

bool CDispCache::Find(const CBstr& objectKey, EntityRef& out) {
  EntityRef found;
  {
    Guard guard(lock_);
    if (!CachingEnabled()) return false;
    auto entry = Entries().find(objectKey);
    if (entry == Entries().end()) return false;
    if (RefreshOnLookup()) {
      entry->second.accessTime = CacheManager::NowSeconds();
      Place(*entry);
    }
    found = entry->second.value;
  }
  out = found;  // what out held before is released outside the lock
  return true;
}

bool CDispCache::Remove(const CBstr& objectKey) {
  Dropped dropped;
  Guard guard(lock_);
  if (!CachingEnabled()) return false;
  auto found = Entries().find(objectKey);
  if (found == Entries().end()) return false;
  TakeOrdered(found, dropped);
  return true;
}

void CDispCache::Empty() {
  Dropped dropped;
  Empty(dropped);
}

void CDispCache::Empty(Dropped& dropped) {
  Guard guard(lock_);
  Clear(dropped);
  order_.clear();
  places_.clear();
}

size_t CDispCache::DropAged(int64_t now, int64_t maxAgeSeconds, Dropped& dropped) {
  Guard guard(lock_);
  std::vector<Map::iterator> aged;
  for (auto entry = Entries().begin(); entry != Entries().end(); ++entry) {
    if (Evictable(entry->second) && now - entry->second.accessTime >= maxAgeSeconds) aged.push_back(entry);
  }
  for (auto entry : aged) TakeOrdered(entry, dropped);
  return aged.size();
}

bool CDispCache::ChangeKey(CDispCache& cache, const CBstr& oldKey, const CBstr& newKey) {
  Dropped dropped;
  Guard guard(cache.lock_);
  if (!CachingEnabled() || cbstr_key_equal()(oldKey, newKey)) return false;
  auto found = cache.Entries().find(oldKey);
  if (found == cache.Entries().end()) return false;
  // The moved entry keeps its time and its place among the entries of that time.
  Entry moved{newKey, found->second.value, found->second.accessTime};
  auto placed = cache.places_.find(&*found);
  const uint64_t sequence = placed == cache.places_.end() ? 0 : placed->second->first.second;
  cache.TakeOrdered(found, dropped);
  auto present = cache.Entries().find(newKey);
  if (present != cache.Entries().end()) cache.TakeOrdered(present, dropped);
  cache.Place(*cache.Entries().emplace(newKey, moved).first, sequence);
  return true;
}

bool CDispCache::Lookup(CDispCache& cache, const CBstr& oldKey, const CBstr& newKey) {
  if (!CachingEnabled()) return true;
  Dropped dropped;
  EntityRef entity;
  Guard guard(cache.lock_);
  auto found = cache.Entries().find(oldKey);
  if (found == cache.Entries().end()) return true;
  const int64_t now = CacheManager::NowSeconds();
  if (cache.RefreshOnLookup()) found->second.accessTime = now;
  entity = found->second.value;
  cache.TakeOrdered(found, dropped);
  cache.AddLocked(newKey, entity, now, dropped);
  return false;
}
