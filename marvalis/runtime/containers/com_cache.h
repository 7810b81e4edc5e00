// CComCache: the hashed cache keyed by strings behind the object caches of a project (entity data
// objects by key) and the list caches of the factories (lists by filter text). Keys that differ
// only in letter case name one entry; keys are stored as given.
//
// The cache has no lock of its own: its owner guards every call with its own lock. The owner also
// decides when to release what the cache drops: the members that remove entries move the removed
// values into a list the owner empties after leaving its locks, since releasing the last
// reference to a cached object runs that object's clean-up, which may take other locks.
//
// "EnableObjectCache" 0 switches the add, the lookup and the removal off (adds store nothing,
// lookups miss, removals keep); the map itself and Clear stay usable.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/constants/module_values.h"
#include "runtime/strings/cbstr.h"

template <class K, class T, class Holder, class Hash, class Equal>
class CComCache {
 public:
  struct Entry {
    K key;
    Holder value;
    int64_t accessTime = 0;  // seconds since 1970
  };
  typedef std::unordered_map<K, Entry, Hash, Equal> Map;
  // Values taken out of the cache, released by the owner once its locks are left.
  typedef std::vector<Holder> Dropped;

  CComCache() : entries_(100) { entries_.max_load_factor(1.0f); }
  virtual ~CComCache() { entries_.clear(); }
  CComCache(const CComCache&) = delete;
  CComCache& operator=(const CComCache&) = delete;

  Map& Entries() { return entries_; }
  const Map& Entries() const { return entries_; }

  // 0: no limit.
  LONG Capacity() const { return capacity_; }
  void SetCapacity(LONG capacity) { capacity_ = capacity; }
  // The owner's bound switch: evict before adding when the cache is full.
  bool Bounded() const { return bounded_; }
  void SetBounded(bool bounded) { bounded_ = bounded; }
  // A successful lookup refreshes the entry's access time.
  bool RefreshOnLookup() const { return touch_; }
  void SetRefreshOnLookup(bool touch) { touch_ = touch; }

  // Whether the module's caching switch is on.
  static bool CachingEnabled() { return Global::GetModuleValues().enableObjectCache != 0; }

  // When bounded and full (count at least the capacity, a capacity of 0 being no limit), first
  // evicts the entry with the smallest access time, whatever holds it. Then stores {value, now}
  // unless the key is present: a present entry stays as it is. True when the value was stored.
  bool Add(const K& key, const Holder& value, int64_t now, Dropped& dropped) {
    if (!CachingEnabled()) return false;
    if (bounded_ && capacity_ != 0 && entries_.size() >= static_cast<size_t>(capacity_)) {
      auto oldest = entries_.end();
      for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (oldest == entries_.end() || entry->second.accessTime < oldest->second.accessTime) oldest = entry;
      }
      if (oldest != entries_.end()) Take(oldest, dropped);
    }
    return entries_.emplace(key, Entry{key, value, now}).second;
  }

  // The value under the key, its access time set to now when lookups refresh it. False (out
  // unchanged) on a miss.
  bool Lookup(const K& key, Holder& out, int64_t now) {
    if (!CachingEnabled()) return false;
    auto found = entries_.find(key);
    if (found == entries_.end()) return false;
    if (touch_) found->second.accessTime = now;
    out = found->second.value;
    return true;
  }

  // Erases the key's entry. True when there was one.
  bool Remove(const K& key, Dropped& dropped) {
    if (!CachingEnabled()) return false;
    auto found = entries_.find(key);
    if (found == entries_.end()) return false;
    Take(found, dropped);
    return true;
  }

  // Moves the entry of oldKey, with its value and time, under newKey. An entry already under
  // newKey is replaced: the moved value is the one its holders know under the new key. Keys that
  // name one entry (equal ignoring case) move nothing. True when the entry moved.
  bool Rekey(const K& oldKey, const K& newKey, Dropped& dropped) {
    if (!CachingEnabled() || Equal()(oldKey, newKey)) return false;
    auto found = entries_.find(oldKey);
    if (found == entries_.end()) return false;
    Entry moved{newKey, found->second.value, found->second.accessTime};
    Take(found, dropped);
    auto present = entries_.find(newKey);
    if (present != entries_.end()) Take(present, dropped);
    entries_.emplace(newKey, moved);
    return true;
  }

  // Erases every entry.
  void Clear(Dropped& dropped) {
    dropped.reserve(dropped.size() + entries_.size());
    for (auto& entry : entries_) dropped.push_back(entry.second.value);
    entries_.clear();
  }

  // Erases the entry at the position; the value goes to `dropped`. Returns the next position.
  typename Map::iterator Take(typename Map::iterator position, Dropped& dropped) {
    dropped.push_back(position->second.value);
    return entries_.erase(position);
  }

 private:
  Map entries_;
  LONG capacity_ = 0;
  bool bounded_ = false;
  bool touch_ = false;
};
