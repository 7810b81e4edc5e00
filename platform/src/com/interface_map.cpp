// The walk of an ordered interface map (see kx/com/interface_map.h).
#include "kx/com/interface_map.h"

namespace kx_com_detail {

// Answers QueryInterface from a table ended by an entry with a null query. IUnknown comes from the
// first entry alone, which keeps an object's identity constant. S_FALSE means no entry answered,
// and QueryMap turns it into E_NOINTERFACE.
HRESULT WalkMap(void* self, const KxComMapEntry* entries, REFIID iid, void** out) {
  if (iid == KxIidOf<IUnknown>()) {
    IUnknown* identity = entries[0].identity ? entries[0].identity(self) : nullptr;
    if (!identity) return S_FALSE;
    identity->AddRef();
    *out = identity;
    return S_OK;
  }
  for (const KxComMapEntry* e = entries; e->query; ++e) {
    if (e->any) {
      // An entry for any iid that fails is passed over, whereas a failure from an exact match ends
      // the walk.
      HRESULT hr = e->query(self, iid, out);
      if (hr == S_OK && *out) return S_OK;
      *out = nullptr;
      continue;
    }
    if (e->iid != iid) continue;
    HRESULT hr = e->query(self, iid, out);
    if (hr == S_FALSE) {
      *out = nullptr;
      continue;
    }
    if (FAILED(hr)) *out = nullptr;
    return hr;
  }
  return S_FALSE;
}

HRESULT QueryMap(void* self, const KxComMapEntry* entries, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  HRESULT hr = WalkMap(self, entries, iid, out);
  if (hr == S_FALSE) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return hr;
}

}  // namespace kx_com_detail
