// Connection points: sink slots, Advise/Unadvise/EnumConnections, and the container's lookups.
#include "kx/com/connection_point.h"

#include <new>

#include "kx/com/enumerator.h"
#include "process_lifetime.h"

namespace {

// The enumerator of a point with no sink advised. It has no position to keep, so every such
// enumeration, and every clone of one, is this one object and costs no allocation: firing with
// nobody listening is the common case.
class EmptyConnections final : public KxProcessLifetime<IEnumConnections> {
 public:
  HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    // fetched may be null only when at most one element is asked for, as the IEnumXXXX contract
    // has it. The count is already zeroed when this check fails.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    return count == 0 ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override { return count == 0 ? S_OK : S_FALSE; }
  HRESULT Reset() override { return S_OK; }
  // Hands out the same object without AddRef: it is a global, not an allocation that some caller
  // owns.
  HRESULT Clone(IEnumConnections** out) override {
    if (!out) return E_POINTER;
    *out = this;
    return S_OK;
  }
};

EmptyConnections g_emptyConnections;

}  // namespace

// Fills the first empty slot before growing, so cookies of removed sinks are reused. The array
// does not call AddRef: it takes over the caller's reference on success, and on 0 (full or out of
// memory) the caller keeps it.
DWORD CComDynamicUnkArray::Add(IUnknown* sink) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) {
      slots_[i] = sink;
      return GetCookie(static_cast<int>(i));
    }
  }
  if (slots_.size() >= kMaxSinks) return 0;
  try {
    slots_.push_back(sink);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return GetCookie(static_cast<int>(slots_.size() - 1));
}

// A cookie is the slot index plus one: cookie 3 clears slot 2. The slot is emptied rather than
// erased, which keeps the other cookies valid. The reference passes to the caller; an unknown or
// already removed cookie gives null.
IUnknown* CComDynamicUnkArray::Remove(DWORD cookie) {
  if (cookie == 0 || cookie > slots_.size()) return nullptr;
  IUnknown* sink = slots_[cookie - 1];
  slots_[cookie - 1] = nullptr;
  return sink;
}

std::vector<IUnknown*> CComDynamicUnkArray::TakeAll() {
  std::vector<IUnknown*> all;
  // The array is empty before the caller releases anything, so a sink that calls back during its
  // release finds no stale pointers.
  all.swap(slots_);
  return all;
}

KxConnectionPointCore::~KxConnectionPointCore() {
  for (IUnknown* sink : vec_.TakeAll())
    if (sink) sink->Release();
}

HRESULT KxConnectionPointCore::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT KxConnectionPointCore::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT KxConnectionPointCore::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return OwnerQueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
}

HRESULT KxConnectionPointCore::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  IUnknown* event_sink = nullptr;
  // The query runs before the lock is taken, so sink code does not execute under it. The reference
  // it returns is the one the slot will own.
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&event_sink))) || !event_sink)
    return CONNECT_E_CANNOTCONNECT;
  OwnerLock();
  // Add turns bad_alloc into 0 instead of throwing, so the OwnerUnlock below is reached.
  DWORD added = vec_.Add(event_sink);
  OwnerUnlock();
  if (added == 0) {
    event_sink->Release();
    return CONNECT_E_ADVISELIMIT;
  }
  *cookie = added;
  return S_OK;
}

HRESULT KxConnectionPointCore::Unadvise(DWORD cookie) {
  OwnerLock();
  IUnknown* sink = vec_.Remove(cookie);
  OwnerUnlock();
  if (!sink) return CONNECT_E_NOCONNECTION;
  sink->Release();  // outside the lock: the sink's last release may call back
  return S_OK;
}

HRESULT KxConnectionPointCore::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<CONNECTDATA> data;
  try {
    OwnerLock();
    // Unlocks on every way out of the try block. When push_back throws, unwinding runs this before
    // the handler, so the releases there happen outside the lock.
    struct Unlock {
      KxConnectionPointCore* self;
      ~Unlock() { self->OwnerUnlock(); }
    } unlock{this};
    for (int i = 0; i < vec_.GetSize(); ++i) {
      IUnknown* sink = vec_.GetAt(i);
      if (!sink) continue;
      // Stored first, referenced second: if push_back throws, this sink has gained no reference
      // and the handler releases exactly the sinks in data.
      data.push_back(CONNECTDATA{sink, CComDynamicUnkArray::GetCookie(i)});
      sink->AddRef();
    }
  } catch (const std::bad_alloc&) {
    for (CONNECTDATA& d : data) d.pUnk->Release();
    return E_OUTOFMEMORY;
  }
  if (data.empty()) {
    *out = &g_emptyConnections;
    return S_OK;
  }
  // The references collected above go to the enumerator along with the vector.
  return CComEnumConnections::Adopt(std::move(data), out);
}

// Counts slots, empty ones included, so a loop over SinkAt must expect null entries.
int KxConnectionPointCore::SlotCount() {
  OwnerLock();
  int count = vec_.GetSize();
  OwnerUnlock();
  return count;
}

CComPtr<IUnknown> KxConnectionPointCore::SinkAt(int index) {
  OwnerLock();
  // The smart pointer adds its reference under the lock, so the sink outlives an Unadvise that
  // comes right after.
  CComPtr<IUnknown> sink(vec_.GetAt(index));
  OwnerUnlock();
  return sink;
}

// Copies the current sinks with a reference each, so the caller can call them without holding the
// lock. Sinks advised or removed later do not change the copy.
std::vector<CComPtr<IUnknown>> KxConnectionPointCore::Snapshot() {
  std::vector<CComPtr<IUnknown>> sinks;
  OwnerLock();
  // Declared after sinks, so if emplace_back throws, the lock is released first and the collected
  // references after it.
  struct Unlock {
    KxConnectionPointCore* self;
    ~Unlock() { self->OwnerUnlock(); }
  } unlock{this};
  for (IUnknown* sink : vec_)
    if (sink) sinks.emplace_back(sink);
  return sinks;
}

HRESULT KxFindConnectionPoint(void* self, const KxConnectionPointEntry* map, REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The map ends at the entry whose point is null; if an IID is listed twice, the first entry
  // wins.
  for (const KxConnectionPointEntry* e = map; e->point; ++e) {
    if (e->iid != iid) continue;
    IConnectionPoint* point = e->point(self);
    point->AddRef();
    *out = point;
    return S_OK;
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT KxEnumConnectionPoints(void* self, const KxConnectionPointEntry* map, IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<IConnectionPoint*> points;
  try {
    for (const KxConnectionPointEntry* e = map; e->point; ++e) {
      // AddRef follows the push_back, so a throw leaves only referenced points in the vector for
      // the handler to release.
      points.push_back(e->point(self));
      points.back()->AddRef();
    }
  } catch (const std::bad_alloc&) {
    for (IConnectionPoint* p : points) p->Release();
    return E_OUTOFMEMORY;
  }
  return CComEnumConnectionPoints::Adopt(std::move(points), out);
}
