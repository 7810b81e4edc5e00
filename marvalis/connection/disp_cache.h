// CDispCache: the object cache of one table of a project: entity data objects by object key, with
// a capacity and least-recently-used eviction that spares objects in use elsewhere or modified.
// Beside the hash map the cache keeps its entries in the order of their times (then of the moment
// the time was set), so the entry to evict is found from the front instead of by a walk over all
// entries. The order follows every change the cache makes itself; an entry stored or re-timed
// through Entries() directly is seen by the purge sweep but not by the eviction order.
//
// Every access (add, lookup, re-key, removal, emptying, and the purge sweep) runs under the
// cache's own lock, so callers that hold only their own lock (a factory's, an entity's) are
// serialised with the project data's purge thread. The lock is taken after the project data's
// lock where both are held, and nothing is called out of it: the references the cache drops are
// released after the lock is left, since an entity's last release unsubscribes it from the
// project data.
#pragma once

#include <map>
#include <unordered_map>
#include <utility>

#include "connection/project_caches_entity.h"
#include "kx/com/threading_model.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/containers/com_cache.h"
#include "runtime/strings/key_hash.h"

class CDispCache : public CComCache<CBstr, ICachedEntity, RefPtr<ICachedEntity>, cbstr_key_hash, cbstr_key_equal> {
 public:
  typedef RefPtr<ICachedEntity> EntityRef;

  CDispCache() = default;
  ~CDispCache() override;

  // Adds an entity under its object key. When the cache is limited and full, first evicts the
  // least recently used entry that nothing else holds and that has no unsaved change (strictly
  // smaller time wins); then the template's add, which (bounded and still full) evicts the oldest
  // entry whatever holds it. A key already cached keeps its cached object. Nothing happens while
  // caching is off. True when the entity was stored. Among entries of one time the one whose
  // time was set first is the least recently used.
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
  typedef Map::value_type Node;  // its address stays while the entry is in the map
  // (time, sequence) -> entry: the order in which entries are evicted.
  typedef std::map<std::pair<int64_t, uint64_t>, Node*> Order;

  // The caller holds lock_. True when the entry may be evicted or purged.
  static bool Evictable(const Entry& entry);
  // The caller holds lock_: the least recently used evictable entry evicted into `dropped`.
  void EvictUnused(Dropped& dropped);
  bool AddLocked(const CBstr& objectKey, const EntityRef& entity, int64_t now, Dropped& dropped);
  // The caller holds lock_. Places the entry in the order at its time (a new sequence unless one
  // is given); an entry already placed moves.
  void Place(Node& node, uint64_t sequence = 0);
  // The caller holds lock_. The entry leaves the order (when it was in it) and the map.
  Map::iterator TakeOrdered(Map::iterator position, Dropped& dropped);

  CComAutoCriticalSection lock_;
  Order order_;
  std::unordered_map<const Node*, Order::iterator> places_;
  uint64_t nextSequence_ = 0;
};
