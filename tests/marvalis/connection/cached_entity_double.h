// An entity data object as the object caches see it, for the cache tests. Like an entity, it
// changes its fields under its own lock and keeps what the cache asks (held elsewhere, unsaved
// changes) in atomic counts, so the cache's questions take no lock. It reports its destruction.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "connection/disp_cache.h"
#include "kx/sync.h"

namespace caches_test {

class CachedEntity : public ICachedEntity {
 public:
  explicit CachedEntity(std::atomic<int>* gone = nullptr) : gone_(gone) { InitializeCriticalSection(&lock_); }
  ~CachedEntity() override {
    DeleteCriticalSection(&lock_);
    if (gone_) ++*gone_;
  }

  bool IsHeldElsewhere() const override { return holders.load() > 0; }
  bool HasUnsavedChanges() const override { return modified.load() > 0; }

  // A field change, as an entity makes it: under its own lock, the count of changed fields
  // published atomically.
  void SetField(const std::u16string& name, const std::u16string& value) {
    KxSectionLock guard(lock_);
    fields_[name] = value;
    changed_[name] = true;
    modified.store(static_cast<int>(changed_.size()));
  }
  // A post: the changes become the entity's state.
  void Post() {
    KxSectionLock guard(lock_);
    changed_.clear();
    modified.store(0);
  }

  // Holders besides the cache (a COM client, a list), as the entity counts them.
  std::atomic<int> holders{0};
  std::atomic<int> modified{0};

 private:
  CRITICAL_SECTION lock_;
  std::map<std::u16string, std::u16string> fields_;
  std::map<std::u16string, bool> changed_;
  std::atomic<int>* gone_;
};

inline CDispCache::EntityRef NewEntity(std::atomic<int>* gone = nullptr) {
  return CDispCache::EntityRef(new CachedEntity(gone));
}

inline CachedEntity& As(const CDispCache::EntityRef& entity) { return *static_cast<CachedEntity*>(entity.Get()); }

}  // namespace caches_test
