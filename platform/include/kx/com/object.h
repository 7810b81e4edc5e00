// Wrappers that turn a class with an interface map into a live COM object:
//   CComObject<T>            ordinary object: own count, one module lock while alive;
//   CComObjectNoLock<T>      the same without the module lock;
//   CComObjectCached<T>      an object its class factory keeps (singletons, the factories of the
//                            module): holds the module lock only while someone beside its keeper
//                            references it (count 2 or more), so that keeper alone never stops
//                            DllCanUnloadNow from answering S_OK;
//   CComAggObject<T>         an aggregated instance: its own IUnknown is the inner, non-delegating
//                            unknown the outer object keeps; every other interface is T's, whose
//                            IUnknown calls go to the outer object (CComContainedObject<T>).
// Wrapping twice (CComObject<CComObject<T>>) gives two module locks; FinalRelease still runs once.
//
// Creation (CreateInstance and the creators): E_POINTER for a null out-pointer; allocation or
// construction failing (an exception included) gives E_OUTOFMEMORY; then the object's lock is
// initialised and FinalConstruct runs; any failure deletes the object and is returned.
// KxCreate (after CComObject) adds the first reference, the Init step and the hand-out.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "kx/com/module_lock.h"
#include "kx/com/object_root.h"

namespace kx_com_detail {
// Runs the two-phase construction steps; the caller deletes the object on failure.
template <class T>
HRESULT InitializeObject(T* p, void* pv) {
  p->SetVoid(pv);
  p->InternalFinalConstructAddRef();
  HRESULT hr;
  try {
    hr = p->_AtlInitialConstruct();
    if (SUCCEEDED(hr)) hr = p->FinalConstruct();
    if (SUCCEEDED(hr)) hr = p->_AtlFinalConstruct();
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = E_FAIL;
  }
  p->InternalFinalConstructRelease();
  return hr;
}
}  // namespace kx_com_detail

template <class Base>
class KX_COM_LOCAL CComObject : public Base {
 public:
  typedef Base _BaseClass;

  explicit CComObject(void* = nullptr) {
    KxModuleLock();
    kx_com_detail::ObjectConstructed();
  }
  virtual ~CComObject() {
    bool first_level = !this->IsBeingDestroyed();
    this->dwRef_ = CComObjectRootBase::kDestroyingCount;
    if (first_level) {
      this->FinalRelease();
      this->_AtlFinalRelease();
    }
    KxModuleUnlock();
    kx_com_detail::ObjectDestroyed();
  }

  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override { return this->_InternalQueryInterface(iid, out); }
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(KxIidOf<Q>(), reinterpret_cast<void**>(pp));
  }

  // A new object with count 0: the caller takes the first reference.
  static HRESULT CreateInstance(CComObject<Base>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    CComObject<Base>* p;
    try {
      p = new (std::nothrow) CComObject<Base>();
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    if (!p) return E_OUTOFMEMORY;
    HRESULT hr = kx_com_detail::InitializeObject(p, nullptr);
    if (FAILED(hr)) {
      delete p;
      return hr;
    }
    *pp = p;
    return hr;
  }
};

// A new CComObject<T> handed out in *out with one reference:
//   CComPtr<IThing> thing;
//   HRESULT hr = KxCreate<CThing>(&thing, link, name);   // runs thing's Init(link, name) first
// Q is any class or interface the object derives from (T and CComObject<T> for the raw object);
// an IUnknown out receives the object's identity. Via names the base to go through where Q is
// reached along several (IDispatch of a class with several dual interfaces).
// With arguments, T::Init(args...) (returning an HRESULT or nothing) runs while KxCreate holds
// the reference; its failure, or an exception from it (std::bad_alloc gives E_OUTOFMEMORY,
// anything else E_FAIL, as in FinalConstruct), releases the object, so that its FinalRelease and
// destructor run, and is returned with *out null; error information Init set is left as it is.
// E_POINTER for a null out, before anything is made; creation failures as CreateInstance.
template <class T, class Via = T, class Q, class... Args>
HRESULT KxCreate(Q** out, Args&&... args) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComObject<T>* made = nullptr;
  HRESULT hr = CComObject<T>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->AddRef();
  if constexpr (sizeof...(Args) > 0) {
    try {
      if constexpr (std::is_void_v<decltype(made->Init(std::forward<Args>(args)...))>) {
        made->Init(std::forward<Args>(args)...);
      } else {
        hr = made->Init(std::forward<Args>(args)...);
      }
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    } catch (...) {
      hr = E_FAIL;
    }
    if (FAILED(hr)) {
      made->Release();
      return hr;
    }
  }
  if constexpr (std::is_same_v<Q, IUnknown> && std::is_same_v<Via, T>) {
    *out = made->GetUnknown();
  } else {
    *out = static_cast<Q*>(static_cast<Via*>(made));
  }
  return S_OK;
}

template <class Base>
class KX_COM_LOCAL CComObjectNoLock : public Base {
 public:
  explicit CComObjectNoLock(void* = nullptr) { kx_com_detail::ObjectConstructed(); }
  virtual ~CComObjectNoLock() {
    this->dwRef_ = CComObjectRootBase::kDestroyingCount;
    this->FinalRelease();
    this->_AtlFinalRelease();
    kx_com_detail::ObjectDestroyed();
  }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override { return this->_InternalQueryInterface(iid, out); }
};

template <class Base>
class KX_COM_LOCAL CComObjectCached : public Base {
 public:
  explicit CComObjectCached(void* = nullptr) { kx_com_detail::ObjectConstructed(); }
  virtual ~CComObjectCached() {
    this->dwRef_ = CComObjectRootBase::kDestroyingCount;
    this->FinalRelease();
    this->_AtlFinalRelease();
    kx_com_detail::ObjectDestroyed();
  }
  ULONG AddRef() override {
    ULONG l = this->InternalAddRef();
    if (l == 2) KxModuleLock();
    return l;
  }
  ULONG Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0)
      delete this;
    else if (l == 1)
      KxModuleUnlock();
    return l;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override { return this->_InternalQueryInterface(iid, out); }
};

// T as part of an aggregate: IUnknown calls go to the controlling (outer) unknown.
template <class Base>
class KX_COM_LOCAL CComContainedObject : public Base {
 public:
  typedef Base _BaseClass;
  explicit CComContainedObject(void* outer) { this->pOuterUnknown_ = static_cast<IUnknown*>(outer); }

  ULONG AddRef() override { return this->OuterAddRef(); }
  ULONG Release() override { return this->OuterRelease(); }
  HRESULT QueryInterface(REFIID iid, void** out) override { return this->OuterQueryInterface(iid, out); }
  IUnknown* GetControllingUnknown() { return this->pOuterUnknown_; }
};

template <class contained>
class KX_COM_LOCAL CComAggObject : public IUnknown,
                                   public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
 public:
  typedef contained _BaseClass;

  explicit CComAggObject(void* outer) : contained_(outer) {
    KxModuleLock();
    kx_com_detail::ObjectConstructed();
  }
  virtual ~CComAggObject() {
    this->dwRef_ = CComObjectRootBase::kDestroyingCount;
    FinalRelease();
    KxModuleUnlock();
    kx_com_detail::ObjectDestroyed();
  }

  HRESULT _AtlInitialConstruct() {
    HRESULT hr = contained_._AtlInitialConstruct();
    if (SUCCEEDED(hr)) hr = CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS>::_AtlInitialConstruct();
    return hr;
  }
  HRESULT FinalConstruct() { return contained_.FinalConstruct(); }
  HRESULT _AtlFinalConstruct() { return contained_._AtlFinalConstruct(); }
  void FinalRelease() {
    contained_.FinalRelease();
    contained_._AtlFinalRelease();
  }
  void SetVoid(void* pv) { contained_.SetVoid(pv); }
  void InternalFinalConstructAddRef() { contained_.InternalFinalConstructAddRef(); }
  void InternalFinalConstructRelease() { contained_.InternalFinalConstructRelease(); }

  // The inner unknown: non-delegating.
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    ULONG l = this->InternalRelease();
    if (l == 0) delete this;
    return l;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == KxIidOf<IUnknown>()) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return contained_._InternalQueryInterface(iid, out);
  }

  static HRESULT CreateInstance(IUnknown* outer, CComAggObject<contained>** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!outer) return CLASS_E_NOAGGREGATION;
    CComAggObject<contained>* p;
    try {
      p = new (std::nothrow) CComAggObject<contained>(outer);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    if (!p) return E_OUTOFMEMORY;
    HRESULT hr = kx_com_detail::InitializeObject(p, outer);
    if (FAILED(hr)) {
      delete p;
      return hr;
    }
    *pp = p;
    return hr;
  }

  CComContainedObject<contained> contained_;
};

// Creator functions used by class factories: pv is the outer unknown (null for a plain object).
typedef HRESULT(_ATL_CREATORFUNC)(void* pv, REFIID iid, void** out);

template <class T1>
class CComCreator {
 public:
  static HRESULT CreateInstance(void* pv, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    T1* p;
    try {
      p = new (std::nothrow) T1(pv);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    if (!p) return E_OUTOFMEMORY;
    HRESULT hr = kx_com_detail::InitializeObject(p, pv);
    if (SUCCEEDED(hr)) hr = p->QueryInterface(iid, out);
    if (FAILED(hr)) {
      *out = nullptr;
      delete p;  // count is still 0: nobody holds it
    }
    return hr;
  }
};

// T1 for a plain instance, T2 for an aggregated one.
template <class T1, class T2>
class CComCreator2 {
 public:
  static HRESULT CreateInstance(void* pv, REFIID iid, void** out) {
    return pv == nullptr ? T1::CreateInstance(nullptr, iid, out) : T2::CreateInstance(pv, iid, out);
  }
};

template <HRESULT hr>
class CComFailCreator {
 public:
  static HRESULT CreateInstance(void*, REFIID, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return hr;
  }
};

#define DECLARE_AGGREGATABLE(x) \
 public:                        \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>> _CreatorClass;
#define DECLARE_NOT_AGGREGATABLE(x) \
 public:                            \
  typedef CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
#define DECLARE_ONLY_AGGREGATABLE(x) \
 public:                             \
  typedef CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>> _CreatorClass;
