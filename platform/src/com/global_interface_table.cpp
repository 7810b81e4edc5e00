// The process's Global Interface Table, its class object, and the free-threaded marshaler.
#include "kx/com/global_interface_table.h"

#include <map>
#include <mutex>

#include "builtin_classes.h"
#include "kx/com/iclassfactory.h"
#include "kx/com/object.h"
#include "kx/com/ocidl.h"
#include "process_lifetime.h"

namespace {

// Lives as long as the process: its reference count does not govern its life.
class GlobalInterfaceTable final : public KxProcessLifetime<IGlobalInterfaceTable> {
 public:

  // Queries the object for iid first and stores that pointer, whose reference the table owns until
  // the cookie is revoked. On failure the cookie is 0.
  HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override {
    if (cookie) *cookie = 0;
    if (!object || !cookie) return E_INVALIDARG;
    IUnknown* held = nullptr;
    // The query runs before the lock is taken, because it calls into foreign code that may use the
    // table itself.
    HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&held));
    if (FAILED(hr)) return hr;
    if (!held) return E_NOINTERFACE;
    std::lock_guard<std::mutex> guard(lock_);
    DWORD id = next_++;
    // Zero is skipped when the counter wraps, since callers see 0 as no registration.
    if (next_ == 0) next_ = 1;
    entries_[id] = held;
    *cookie = id;
    return S_OK;
  }
  // Taking the entry out under the lock means that of two threads revoking the same cookie, one
  // gets the pointer and the other gets E_INVALIDARG.
  HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override {
    IUnknown* held = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = entries_.find(cookie);
      if (it == entries_.end()) return E_INVALIDARG;
      held = it->second;
      entries_.erase(it);
    }
    held->Release();  // outside the lock: the last release may use the table
    return S_OK;
  }
  HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    IUnknown* held = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = entries_.find(cookie);
      if (it == entries_.end()) return E_INVALIDARG;
      held = it->second;
      // This extra reference keeps the object alive if another thread revokes the cookie between
      // the unlock and the query.
      held->AddRef();
    }
    HRESULT hr = held->QueryInterface(iid, out);
    held->Release();
    return hr;
  }

 private:
  std::mutex lock_;
  std::map<DWORD, IUnknown*> entries_;
  DWORD next_ = 1;
};

// A function-local static makes the first use create the table, with one instance even when
// threads race.
GlobalInterfaceTable& TheTable() {
  static GlobalInterfaceTable* table = new GlobalInterfaceTable;  // never destroyed
  return *table;
}

// Its CreateInstance creates nothing: each caller receives the one process-wide table, so cookies
// are valid across all of them.
class GlobalInterfaceTableFactory final : public KxProcessLifetime<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return TheTable().QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The interface map answers for IMarshal. Being aggregatable, an instance can serve as the inner
// object of another and share its identity.
class CFreeThreadedMarshaler : public IMarshal, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  DECLARE_AGGREGATABLE(CFreeThreadedMarshaler)
  BEGIN_COM_MAP(CFreeThreadedMarshaler)
    COM_INTERFACE_ENTRY(IMarshal)
  END_COM_MAP()
};

}  // namespace

namespace kx_com_detail {
HRESULT BuiltInClassObject(REFCLSID clsid, REFIID iid, void** out) {
  static GlobalInterfaceTableFactory factory;
  // S_FALSE means the class is not built in here, which keeps it apart from the error of a failed
  // query.
  if (clsid != CLSID_StdGlobalInterfaceTable) return S_FALSE;
  return factory.QueryInterface(iid, out);
}
}  // namespace kx_com_detail

HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler) {
  if (!marshaler) return E_INVALIDARG;
  *marshaler = nullptr;
  // The caller receives IUnknown, as COM requires of an aggregated object; with a null outer the
  // object stands alone.
  return CFreeThreadedMarshaler::_CreatorClass::CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(marshaler));
}
