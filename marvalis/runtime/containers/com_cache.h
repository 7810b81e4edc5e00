// CComCache: the hashed cache keyed by strings behind the object caches of a project (entity data
// objects by key) and the list caches of the factories (lists by filter text). Keys that differ
// only in letter case name one entry; keys are stored as given. The cache has no lock of its own
// and no policy: its owner guards it and adds, looks up, re-keys and evicts entries.
#pragma once

#include <cstdint>
#include <unordered_map>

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

 private:
  Map entries_;
  LONG capacity_ = 0;
  bool bounded_ = false;
  bool touch_ = false;
};
