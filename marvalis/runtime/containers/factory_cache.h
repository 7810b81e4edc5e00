// The factory-interface cache of a server link: one counted pointer per kind of server factory
// the link hands out (each null until that kind is first asked for) and a map from class id for
// further factory interfaces. All copies of one server link share one cache through their
// context; the link makes it on its first factory request and releases it with the context.
// The cache has no lock: its context guards it with a lock held beside it (remapi_context.h),
// since factories and entities reach it from their own threads.
#pragma once

#include <cstring>
#include <unordered_map>

#include "kx/com/comptr.h"
#include "kx/windows.h"

class CFactoryInterfaceCache {
 public:
  static const int kSlotCount = 80;

  CFactoryInterfaceCache();
  ~CFactoryInterfaceCache();
  CFactoryInterfaceCache(const CFactoryInterfaceCache&) = delete;
  CFactoryInterfaceCache& operator=(const CFactoryInterfaceCache&) = delete;

  // The slot of a factory kind (0 to kSlotCount - 1); null for a kind outside that range.
  CComPtr<IDispatch>* Slot(int kind);
  // The further interfaces by class id.
  struct GuidHash {
    size_t operator()(const GUID& id) const {
      uint64_t parts[2];
      std::memcpy(parts, &id, sizeof(parts));
      return static_cast<size_t>(parts[0] * 31 + parts[1]);
    }
  };
  typedef std::unordered_map<GUID, CComPtr<IUnknown>, GuidHash> FurtherMap;
  FurtherMap& Further() { return further_; }

  // Releases and forgets every held interface.
  void ReleaseAll();

 private:
  CComPtr<IDispatch> slots_[kSlotCount];
  FurtherMap further_;
};
