// Counted interface pointers.
//   CComPtr<T>    owns one reference: copy adds one, move and Detach hand it over, Attach takes
//                 one over, operator& (for out-parameters) requires an empty pointer;
//   CComQIPtr<T>  a CComPtr<T> that converts from other interfaces through QueryInterface.
// try_as<Q>() answers the interface or an empty pointer; the raising as<Q>() is _com_ptr_t's
// (kx/com/com_ptr.h).
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <utility>

#include "kx/com/com_base.h"

template <class T>
class CComPtr {
 public:
  typedef T _PtrClass;

  CComPtr() noexcept = default;
  CComPtr(std::nullptr_t) noexcept {}
  CComPtr(T* p) noexcept : p(p) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() {
    if (p) p->Release();
  }

  CComPtr& operator=(T* q) noexcept {
    if (q) q->AddRef();
    T* old = p;
    p = q;
    if (old) old->Release();
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      T* old = p;
      p = other.p;
      other.p = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  operator T*() const noexcept { return p; }
  T* operator->() const noexcept {
    assert(p);
    return p;
  }
  T& operator*() const noexcept { return *p; }
  // For out-parameters: the pointer must be empty (nothing would release an old reference).
  T** operator&() noexcept {
    assert(!p);
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }
  explicit operator bool() const noexcept { return p != nullptr; }
  T* get() const noexcept { return p; }

  void Release() noexcept {
    T* old = p;
    p = nullptr;
    if (old) old->Release();
  }
  void Attach(T* q) noexcept {
    T* old = p;
    p = q;
    if (old) old->Release();
  }
  T* Detach() noexcept {
    T* q = p;
    p = nullptr;
    return q;
  }
  HRESULT CopyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(KxIidOf<Q>(), reinterpret_cast<void**>(out));
  }
  template <class Q>
  CComPtr<Q> try_as() const noexcept {
    CComPtr<Q> q;
    if (p) p->QueryInterface(KxIidOf<Q>(), reinterpret_cast<void**>(&q));
    return q;
  }
  // Same object: both answer the same IUnknown pointer.
  bool IsEqualObject(IUnknown* other) const noexcept {
    if (!p && !other) return true;
    if (!p || !other) return false;
    CComPtr<IUnknown> a, b;
    p->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&a));
    other->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&b));
    return a && a.get() == b.get();
  }

  T* p = nullptr;
};

template <class T>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(T* q) noexcept : CComPtr<T>(q) {}
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
  CComQIPtr(IUnknown* unk) noexcept { Assign(unk); }
  template <class Q>
  CComQIPtr(const CComPtr<Q>& other) noexcept {
    Assign(other.p);
  }

  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(T* q) noexcept {
    CComPtr<T>::operator=(q);
    return *this;
  }
  CComQIPtr& operator=(IUnknown* unk) noexcept {
    Assign(unk);
    return *this;
  }

 private:
  template <class U>
  void Assign(U* unk) noexcept {
    T* q = nullptr;
    if (unk) unk->QueryInterface(KxIidOf<T>(), reinterpret_cast<void**>(&q));
    this->Attach(q);
  }
};

// CComQIPtr<IUnknown> is a plain pointer: every interface converts to it by identity-free upcast.
template <>
class CComQIPtr<IUnknown> : public CComPtr<IUnknown> {
 public:
  CComQIPtr() noexcept = default;
  CComQIPtr(IUnknown* q) noexcept : CComPtr<IUnknown>(q) {}
  CComQIPtr& operator=(IUnknown* q) noexcept {
    CComPtr<IUnknown>::operator=(q);
    return *this;
  }
};
