/*
 * Holds a link's factory interfaces in fixed slots and a map, and releases them together on
 * request or at destruction.
 */
#include "runtime/containers/factory_cache.h"

#include <memory>

CFactoryInterfaceCache::CFactoryInterfaceCache() : further_(100) { further_.max_load_factor(1.0f); }

CFactoryInterfaceCache::~CFactoryInterfaceCache() { ReleaseAll(); }

CComPtr<IDispatch>* CFactoryInterfaceCache::Slot(int kind) {
  if (kind < 0 || kind >= kSlotCount) return nullptr;
  // CComPtr's own operator& yields the inner pointer's address, not the slot's.
  return std::addressof(slots_[kind]);
}

void CFactoryInterfaceCache::ReleaseAll() {
  for (CComPtr<IDispatch>& slot : slots_) slot.Release();
  // Taken out first: a released factory may reach the cache again.
  FurtherMap further;
  further.swap(further_);
  further.clear();
}
