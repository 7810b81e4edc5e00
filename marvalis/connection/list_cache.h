// CListCache: the lists one connection's factories made for one table, by list key (the factory's
// cache context, "~~", the filter text). It never evicts at add time and a hit does not refresh
// an entry's time; the project data's list purge thread drops lists by age.
//
// Every access runs under the cache's own lock, taken after the project data's lock where both
// are held. The lists it drops are handed back to the caller, who releases them after leaving its
// locks (a list's last release may release entities).
#pragma once

#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/com/threading_model.h"
#include "runtime/containers/com_cache.h"

class CListCache : public CComCache<CBstr, IList, CComPtr<IList>, cbstr_hash, cbstr_is_equal> {
 public:
  typedef CComCritSecLock<CComAutoCriticalSection> Guard;
  // The cache's lock; whoever reads or changes the entries holds it.
  CComAutoCriticalSection& Lock() { return lock_; }

 private:
  CComAutoCriticalSection lock_;
};
