// _com_ptr_t<I>: the raising interface pointer of the compiler-support vocabulary, and KxCheck.
//   _COM_SMARTPTR_TYPEDEF(IThing, IID_IThing);   // IThingPtr
//   IThingPtr thing;
//   KxCheck(thing.CreateInstance(CLSID_Thing));  // raises _com_error with the error information
//   IOtherPtr other = thing.as<IOther>();        // raises _com_error(E_NOINTERFACE)
//   if (IOtherPtr maybe = thing.try_as<IOther>()) ...
// Using an empty pointer through -> raises _com_error(E_POINTER).
#pragma once

#include <cstddef>
#include <memory>

#include "kx/com/activation.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "kx/guid.h"

// Raises _com_error for a failure, carrying the thread's error information; returns a success.
inline HRESULT KxCheck(HRESULT hr) {
  if (FAILED(hr)) {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    throw _com_error(hr, info);  // takes the reference over
  }
  return hr;
}

template <class I>
class _com_ptr_t {
 public:
  typedef I Interface;

  _com_ptr_t() noexcept = default;
  _com_ptr_t(std::nullptr_t) noexcept {}
  _com_ptr_t(I* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  _com_ptr_t(I* p, bool add_ref) noexcept : p_(p) {
    if (p_ && add_ref) p_->AddRef();
  }
  _com_ptr_t(const _com_ptr_t& other) noexcept : _com_ptr_t(other.p_) {}
  _com_ptr_t(_com_ptr_t&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  // From another interface: QueryInterface, empty when it is not answered.
  template <class Q>
  _com_ptr_t(const _com_ptr_t<Q>& other) noexcept {
    if (other) other->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&p_));
  }
  // Creates an instance of the class.
  explicit _com_ptr_t(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
    KxCheck(CreateInstance(clsid, outer, context));
  }
  ~_com_ptr_t() {
    if (p_) p_->Release();
  }

  _com_ptr_t& operator=(I* p) noexcept {
    if (p) p->AddRef();
    I* old = p_;
    p_ = p;
    if (old) old->Release();
    return *this;
  }
  _com_ptr_t& operator=(const _com_ptr_t& other) noexcept { return *this = other.p_; }
  _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
    if (this != std::addressof(other)) {
      I* old = p_;
      p_ = other.p_;
      other.p_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  _com_ptr_t& operator=(std::nullptr_t) noexcept {
    Release();
    return *this;
  }

  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    Release();
    return CoCreateInstance(clsid, outer, context, KxIidOf<I>(), reinterpret_cast<void**>(&p_));
  }
  // By ProgID or braced class id text.
  HRESULT CreateInstance(LPCWSTR name, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    if (!name) return E_INVALIDARG;
    CLSID clsid;
    HRESULT hr = name[0] == u'{' ? CLSIDFromString(name, &clsid) : CLSIDFromProgID(name, &clsid);
    if (FAILED(hr)) return hr;
    return CreateInstance(clsid, outer, context);
  }

  void Attach(I* p) noexcept {
    I* old = p_;
    p_ = p;
    if (old) old->Release();
  }
  void Attach(I* p, bool add_ref) noexcept {
    if (p && add_ref) p->AddRef();
    Attach(p);
  }
  I* Detach() noexcept {
    I* p = p_;
    p_ = nullptr;
    return p;
  }
  void Release() noexcept {
    I* old = p_;
    p_ = nullptr;
    if (old) old->Release();
  }
  I* GetInterfacePtr() const noexcept { return p_; }
  I* operator->() const {
    if (!p_) _com_issue_error(E_POINTER);
    return p_;
  }
  I& operator*() const {
    if (!p_) _com_issue_error(E_POINTER);
    return *p_;
  }
  // For out-parameters: releases what the pointer held.
  I** operator&() noexcept {
    Release();
    return &p_;
  }
  operator I*() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  template <class Q>
  HRESULT QueryInterface(REFIID iid, Q** out) const noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p_) return E_POINTER;
    return p_->QueryInterface(iid, reinterpret_cast<void**>(out));
  }
  template <class Q>
  _com_ptr_t<Q> try_as() const noexcept {
    _com_ptr_t<Q> q;
    if (p_) p_->QueryInterface(KxIidOf<Q>(), reinterpret_cast<void**>(&q));
    return q;
  }
  template <class Q>
  _com_ptr_t<Q> as() const {
    if (!p_) _com_issue_error(E_POINTER);
    _com_ptr_t<Q> q;
    HRESULT hr = p_->QueryInterface(KxIidOf<Q>(), reinterpret_cast<void**>(&q));
    if (FAILED(hr)) _com_issue_error(hr);
    return q;
  }

 private:
  I* p_ = nullptr;
};

// `iid` is accepted for the familiar form; the pointer takes its interface's id from KxIidOf.
#define _COM_SMARTPTR_TYPEDEF(Interface, iid) typedef _com_ptr_t<Interface> Interface##Ptr
