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

  CComCache() : m_entries(100) { m_entries.max_load_factor(1.0f); }
  virtual ~CComCache() { m_entries.clear(); }
  CComCache(const CComCache&) = delete;
  CComCache& operator=(const CComCache&) = delete;

  Map& Entries() { return m_entries; }
  const Map& Entries() const { return m_entries; }

  // 0: no limit.
  LONG Capacity() const { return m_capacity; }
  void SetCapacity(LONG capacity) { m_capacity = capacity; }
  // The owner's bound switch: evict before adding when the cache is full.
  bool Bounded() const { return m_bounded; }
  void SetBounded(bool bounded) { m_bounded = bounded; }
  // A successful lookup refreshes the entry's access time.
  bool RefreshOnLookup() const { return m_touch; }
  void SetRefreshOnLookup(bool touch) { m_touch = touch; }

 private:
  Map m_entries;
  LONG m_capacity = 0;
  bool m_bounded = false;
  bool m_touch = false;
};
