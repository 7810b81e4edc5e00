#include "connection/project_caches.h"

CProjectCaches::CProjectCaches(CRITICAL_SECTION& projectLock) : projectLock_(projectLock) {
  for (int thread = 0; thread < 3; ++thread) starts_[thread] = ThreadStart{this, static_cast<PurgeThread>(thread)};
}

CProjectCaches::~CProjectCaches() {
  // The owner stops the threads while its lock still exists (no thread can start or stop
  // meanwhile, so the handles are read without it); this covers an owner that did not.
  for (HANDLE thread : threads_) {
    if (thread) {
      StopPurgeThreads();
      break;
    }
  }
}

CDispCache& CProjectCaches::GetObjectCache(const CBstr& tableName) {
  KxSectionLock lock(projectLock_);
  auto found = objectCaches_.find(tableName);
  if (found == objectCaches_.end()) {
    auto cache = std::make_unique<CDispCache>();
    cache->SetCapacity(CDispCache::TableCapacity(tableName));
    cache->SetBounded(true);
    cache->SetRefreshOnLookup(true);
    found = objectCaches_.emplace(tableName, std::move(cache)).first;
  }
  if (CDispCache::CachingEnabled()) StartPurgeThread(kObjectPurge);
  return *found->second;
}

CDispCache* CProjectCaches::FindObjectCache(const CBstr& tableName) {
  KxSectionLock lock(projectLock_);
  auto found = objectCaches_.find(tableName);
  return found == objectCaches_.end() ? nullptr : found->second.get();
}

void CProjectCaches::InvalidateCaches(ULONGLONG connectionId, const CBstr& tableName, LONG flags) {
  if (flags & kInvalidateObjects) GetObjectCache(tableName).Empty();
  if (flags & kInvalidateLists) RemoveCachedLists(CBstr(), connectionId, tableName, 1);
  if (flags & kInvalidateData) RemoveCachedData(tableName, CBstr(), 0);
}

void CProjectCaches::EmptyCaches() {
  CDispCache::Dropped entities;
  std::map<ULONGLONG, TableLists> lists;
  {
    KxSectionLock lock(projectLock_);
    for (auto& table : objectCaches_) table.second->Empty(entities);
    dataCache_.clear();
    lists.swap(listCaches_);
  }
  // The entities and lists are released here, outside every lock.
}
