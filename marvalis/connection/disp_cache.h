// CDispCache: the object cache of one table of a project: entity data objects by object key, with
// a capacity and least-recently-used eviction that spares objects in use elsewhere or modified.
//
// Every access (add, lookup, re-key, removal, emptying, and the purge sweep) runs under the
// cache's own lock, so callers that hold only their own lock (a factory's, an entity's) are
// serialised with the project data's purge thread. The lock is taken after the project data's
// lock where both are held, and nothing is called out of it: the references the cache drops are
// released after the lock is left, since an entity's last release unsubscribes it from the
// project data.
#pragma once

#include "connection/project_caches_entity.h"
#include "kx/com/threading_model.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/containers/com_cache.h"

class CDispCache : public CComCache<CBstr, ICachedEntity, RefPtr<ICachedEntity>, cbstr_hash, cbstr_is_equal> {
 public:
  typedef RefPtr<ICachedEntity> EntityRef;

  CDispCache() = default;
  ~CDispCache() override;

  // Adds an entity under its object key. When the cache is limited and full, first evicts the
  // least recently used entry that nothing else holds and that has no unsaved change (strictly
  // smaller time wins); then the template's add, which (bounded and still full) evicts the oldest
  // entry whatever holds it. A key already cached keeps its cached object. Nothing happens while
  // caching is off. True when the entity was stored.
  bool Add(const CBstr& objectKey, const EntityRef& entity);
  // The cached entity of the key, its time refreshed when the cache refreshes on lookup. False
  // (out unchanged) on a miss or while caching is off.
  bool Find(const CBstr& objectKey, EntityRef& out);
  // Erases the key's entry. True when there was one.
  bool Remove(const CBstr& objectKey);
  // Erases every entry.
  void Empty();
  // The same for an owner that holds other locks: the entities go to `dropped`, which the owner
  // releases after leaving them.
  void Empty(Dropped& dropped);
  // The purge sweep: moves every entry nothing else holds, without unsaved changes, whose age
  // (now minus its time) is at least maxAgeSeconds into `dropped`. Returns the number dropped.
  size_t DropAged(int64_t now, int64_t maxAgeSeconds, Dropped& dropped);

  // With caching on, moves the entry of oldKey to newKey keeping its object and time (keys equal
  // ignoring case move nothing; an entry under newKey is replaced). True when it moved.
  static bool ChangeKey(CDispCache& cache, const CBstr& oldKey, const CBstr& newKey);
  // With caching on, takes the entry of oldKey out (its time refreshed when the cache refreshes
  // on lookup) and adds its object under newKey through Add, which may evict. Answers false when
  // an entry was found and moved, true when nothing was found or caching is off.
  static bool Lookup(CDispCache& cache, const CBstr& oldKey, const CBstr& newKey);

  // The table capacity of a new object cache (table names matched ignoring case).
  static LONG TableCapacity(const WCHAR* tableName);

 private:
  typedef CComCritSecLock<CComAutoCriticalSection> Guard;
  // The caller holds lock_. True when the entry may be evicted or purged.
  static bool Evictable(const Entry& entry);
  // The caller holds lock_: the least recently used evictable entry evicted into `dropped`.
  void EvictUnused(Dropped& dropped);
  bool AddLocked(const CBstr& objectKey, const EntityRef& entity, int64_t now, Dropped& dropped);

  CComAutoCriticalSection lock_;
};
