#include "runtime/containers/factory_cache.h"

#include <memory>

CFactoryInterfaceCache::CFactoryInterfaceCache() : m_further(100) { m_further.max_load_factor(1.0f); }

CFactoryInterfaceCache::~CFactoryInterfaceCache() { ReleaseAll(); }

CComPtr<IDispatch>* CFactoryInterfaceCache::Slot(int kind) {
  if (kind < 0 || kind >= kSlotCount) return nullptr;
  return std::addressof(m_slots[kind]);
}

void CFactoryInterfaceCache::ReleaseAll() {
  for (CComPtr<IDispatch>& slot : m_slots) slot.Release();
  // Taken out first: a released factory may reach the cache again.
  FurtherMap further;
  further.swap(m_further);
  further.clear();
}
