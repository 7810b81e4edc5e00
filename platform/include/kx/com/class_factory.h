// Class factories of the module's classes and the binding of a class to its class id.
//
//   CComClassFactory               one per object-map entry, kept by the module as
//                                  CComObjectCached<CComClassFactory>; CreateInstance calls the
//                                  class's creator (plain or aggregated, see DECLARE_AGGREGATABLE);
//   CComClassFactorySingleton<T>   every CreateInstance answers the same CComObjectCached<T>,
//                                  made on first use under the factory's lock; a failed first
//                                  creation is returned on every later call; aggregation refused.
// LockServer(TRUE/FALSE) takes and gives back a module lock.
#pragma once

#include "kx/com/class_description.h"
#include "kx/com/iclassfactory.h"
#include "kx/com/object.h"

class KX_COM_LOCAL CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
 public:
  BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An aggregated object must hand its inner unknown to the outer object first.
    if (outer && iid != KxIidOf<IUnknown>()) return CLASS_E_NOAGGREGATION;
    if (!pfnCreateInstance_) return E_UNEXPECTED;
    return pfnCreateInstance_(outer, iid, out);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      KxModuleLock();
    else
      KxModuleUnlock();
    return S_OK;
  }

  // The creator arrives through the class-factory creator's pv: a pointer to the entry's
  // creator function (data pointer, never a function pointer cast).
  void SetVoid(void* pv) {
    if (pv) pfnCreateInstance_ = *static_cast<_ATL_CREATORFUNC* const*>(pv);
  }

  _ATL_CREATORFUNC* pfnCreateInstance_ = nullptr;
};

template <class T>
class KX_COM_LOCAL CComClassFactorySingleton : public CComClassFactory {
 public:
  ~CComClassFactorySingleton() {
    if (spObj_) spObj_->Release();
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!spObj_ && SUCCEEDED(hrCreate_)) {
      ObjectLock lock(this);
      if (!spObj_ && SUCCEEDED(hrCreate_)) {
        IUnknown* p = nullptr;
        HRESULT hr = CComCreator<CComObjectCached<T>>::CreateInstance(nullptr, KxIidOf<IUnknown>(), reinterpret_cast<void**>(&p));
        if (SUCCEEDED(hr))
          __atomic_store_n(&spObj_, p, __ATOMIC_RELEASE);
        else
          __atomic_store_n(&hrCreate_, hr, __ATOMIC_RELEASE);
      }
    }
    HRESULT created = __atomic_load_n(&hrCreate_, __ATOMIC_ACQUIRE);
    if (FAILED(created)) return created;
    return __atomic_load_n(&spObj_, __ATOMIC_ACQUIRE)->QueryInterface(iid, out);
  }

  IUnknown* spObj_ = nullptr;  // the one instance, kept with one reference
  HRESULT hrCreate_ = S_OK;
};

#define DECLARE_CLASSFACTORY_EX(cf) \
 public:                            \
  typedef CComCreator<CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)
#define DECLARE_CLASSFACTORY_SINGLETON(obj) DECLARE_CLASSFACTORY_EX(CComClassFactorySingleton<obj>)

// In a class: the registration entries DllRegisterServer writes for it.
#define DECLARE_KX_REGISTRY(description, progid, viprogid, threading, programmable)     \
 public:                                                                                \
  static const KxClassRegistration* KxRegistration() {                                  \
    static const KxClassRegistration reg_{description, progid, viprogid, threading, programmable}; \
    return &reg_;                                                                       \
  }

// Binds class T to its class id: the default factory and aggregation rule (both can be redeclared
// in T), the class id, typed creation, and error information with the class as its source.
inline constexpr GUID KX_CLSID_NONE = GUID_NULL;

template <class T, const CLSID* pclsid = &KX_CLSID_NONE>
class CComCoClass {
 public:
  DECLARE_CLASSFACTORY()
  DECLARE_AGGREGATABLE(T)

  static const CLSID& GetObjectCLSID() { return *pclsid; }
  static const KxClassRegistration* KxRegistration() { return nullptr; }

  template <class Q>
  static HRESULT CreateInstance(IUnknown* outer, Q** pp) {
    return T::_CreatorClass::CreateInstance(outer, KxIidOf<Q>(), reinterpret_cast<void**>(pp));
  }
  template <class Q>
  static HRESULT CreateInstance(Q** pp) {
    return T::_CreatorClass::CreateInstance(nullptr, KxIidOf<Q>(), reinterpret_cast<void**>(pp));
  }
};
