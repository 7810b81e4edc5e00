// CSettingsCache: the categories of one kind of project settings (shared or the user's private
// ones) with the one lock that guards the map and every category in it. The connection keeps one
// per kind; every settings object it hands out shares it (counted), so that a settings object the
// client keeps after its connection went still works on live data. A settings object made without
// the connection's cache owns one of its own.
//
// Threads: take Lock() for every use of Categories() and of the categories reached through it.
// Lock order: the connection lock, then a settings object's own lock, then the cache lock; the
// cache lock is held across the server calls that fill or flush the cache.
#pragma once

#include "kx/com/threading_model.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/small_records/category.h"

class CSettingsCache {
 public:
  typedef CComCritSecLock<CComAutoCriticalSection> Guard;

  CSettingsCache() = default;
  CSettingsCache(const CSettingsCache&) = delete;
  CSettingsCache& operator=(const CSettingsCache&) = delete;

  // A new empty cache.
  static RefPtr<CSettingsCache> Make() { return RefPtr<CSettingsCache>(new CSettingsCache()); }

  CComAutoCriticalSection& Lock() { return lock_; }
  CCategoryMap& Categories() { return categories_; }

  // Under the lock: whether the cache holds no category.
  bool IsEmpty() {
    Guard guard(lock_);
    return categories_.empty();
  }
  // Under the lock: drops every category.
  void Clear() {
    Guard guard(lock_);
    categories_.Clear();
  }

 private:
  CComAutoCriticalSection lock_;
  CCategoryMap categories_;
};
