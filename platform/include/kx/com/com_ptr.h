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
  _com_ptr_t(I* p) noexcept : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  _com_ptr_t(I* p, bool add_ref) noexcept : m_p(p) {
    if (m_p && add_ref) m_p->AddRef();
  }
  _com_ptr_t(const _com_ptr_t& other) noexcept : _com_ptr_t(other.m_p) {}
  _com_ptr_t(_com_ptr_t&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  // From another interface: QueryInterface, empty when it is not answered.
  template <class Q>
  _com_ptr_t(const _com_ptr_t<Q>& other) noexcept {
    if (other) other->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&m_p));
  }
  // Creates an instance of the class.
  explicit _com_ptr_t(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
    KxCheck(CreateInstance(clsid, outer, context));
  }
  ~_com_ptr_t() {
    if (m_p) m_p->Release();
  }

  _com_ptr_t& operator=(I* p) noexcept {
    if (p) p->AddRef();
    I* old = m_p;
    m_p = p;
    if (old) old->Release();
    return *this;
  }
  _com_ptr_t& operator=(const _com_ptr_t& other) noexcept { return *this = other.m_p; }
  _com_ptr_t& operator=(_com_ptr_t&& other) noexcept {
    if (this != std::addressof(other)) {
      I* old = m_p;
      m_p = other.m_p;
      other.m_p = nullptr;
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
    return CoCreateInstance(clsid, outer, context, KxIidOf<I>(), reinterpret_cast<void**>(&m_p));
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
    I* old = m_p;
    m_p = p;
    if (old) old->Release();
  }
  void Attach(I* p, bool add_ref) noexcept {
    if (p && add_ref) p->AddRef();
    Attach(p);
  }
  I* Detach() noexcept {
    I* p = m_p;
    m_p = nullptr;
    return p;
  }
  void Release() noexcept {
    I* old = m_p;
    m_p = nullptr;
    if (old) old->Release();
  }
  I* GetInterfacePtr() const noexcept { return m_p; }
  I* operator->() const {
    if (!m_p) _com_issue_error(E_POINTER);
    return m_p;
  }
  I& operator*() const {
    if (!m_p) _com_issue_error(E_POINTER);
    return *m_p;
  }
  // For out-parameters: releases what the pointer held.
  I** operator&() noexcept {
    Release();
    return &m_p;
  }
  operator I*() const noexcept { return m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }

  template <class Q>
  HRESULT QueryInterface(REFIID iid, Q** out) const noexcept {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!m_p) return E_POINTER;
    return m_p->QueryInterface(iid, reinterpret_cast<void**>(out));
  }
  template <class Q>
  _com_ptr_t<Q> try_as() const noexcept {
    _com_ptr_t<Q> q;
    if (m_p) m_p->QueryInterface(KxIidOf<Q>(), reinterpret_cast<void**>(&q));
    return q;
  }
  template <class Q>
  _com_ptr_t<Q> as() const {
    if (!m_p) _com_issue_error(E_POINTER);
    _com_ptr_t<Q> q;
    HRESULT hr = m_p->QueryInterface(KxIidOf<Q>(), reinterpret_cast<void**>(&q));
    if (FAILED(hr)) _com_issue_error(hr);
    return q;
  }

 private:
  I* m_p = nullptr;
};

// `iid` is accepted for the familiar form; the pointer takes its interface's id from KxIidOf.
#define _COM_SMARTPTR_TYPEDEF(Interface, iid) typedef _com_ptr_t<Interface> Interface##Ptr
