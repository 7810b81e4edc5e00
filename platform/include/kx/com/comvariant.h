// CComVariant: a VARIANT that clears itself. Constructors and assignments from the common types
// (copies of texts and added references for interfaces); Copy/Attach/Detach/ChangeType follow
// the VARIANT functions and return their HRESULT. A failed copy in a constructor or assignment
// raises _com_error with the failure (the variant is then left VT_EMPTY); a text that cannot be
// allocated raises std::bad_alloc.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "kx/bstr.h"
#include "kx/comerror.h"
#include "kx/oaidl.h"
#include "kx/variant.h"

class CComVariant : public tagVARIANT {
 public:
  CComVariant() noexcept { VariantInit(this); }
  CComVariant(const VARIANT& other) {
    VariantInit(this);
    Raise(VariantCopy(this, &other));
  }
  CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
  CComVariant(CComVariant&& other) noexcept {
    *static_cast<VARIANT*>(this) = other;
    VariantInit(&other);
  }
  CComVariant(LPCOLESTR text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text ? text : u"");
    if (!bstrVal) {
      vt = VT_EMPTY;
      throw std::bad_alloc();
    }
  }
  CComVariant(bool value) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(LONG value, VARTYPE type = VT_I4) noexcept {
    VariantInit(this);
    vt = type == VT_ERROR ? VT_ERROR : VT_I4;
    lVal = value;
  }
  CComVariant(DOUBLE value) noexcept {
    VariantInit(this);
    vt = VT_R8;
    dblVal = value;
  }
  CComVariant(IDispatch* value) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = value;
    if (value) value->AddRef();
  }
  CComVariant(IUnknown* value) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = value;
    if (value) value->AddRef();
  }
  ~CComVariant() { VariantClear(this); }

  CComVariant& operator=(const CComVariant& other) {
    if (this != &other) Raise(Copy(&other));
    return *this;
  }
  CComVariant& operator=(CComVariant&& other) noexcept {
    if (this != &other) {
      VariantClear(this);
      *static_cast<VARIANT*>(this) = other;
      VariantInit(&other);
    }
    return *this;
  }
  template <class T>
  CComVariant& operator=(T value) {
    CComVariant v(value);
    return *this = std::move(v);
  }

  HRESULT Clear() noexcept { return VariantClear(this); }
  HRESULT Copy(const VARIANT* source) noexcept {
    if (!source) return E_POINTER;
    VariantClear(this);
    return VariantCopy(this, source);
  }
  HRESULT CopyTo(VARIANT* out) const noexcept {
    if (!out) return E_POINTER;
    VariantInit(out);
    return VariantCopy(out, this);
  }
  // Takes `source` over (it is left VT_EMPTY).
  HRESULT Attach(VARIANT* source) noexcept {
    if (!source) return E_POINTER;
    VariantClear(this);
    *static_cast<VARIANT*>(this) = *source;
    VariantInit(source);
    return S_OK;
  }
  // Hands the value to `out` (cleared first); this variant is left VT_EMPTY.
  HRESULT Detach(VARIANT* out) noexcept {
    if (!out) return E_POINTER;
    VariantClear(out);
    *out = *this;
    VariantInit(this);
    return S_OK;
  }
  HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr) noexcept {
    return VariantChangeType(this, source ? source : this, 0, type);
  }

 private:
  static void Raise(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
  }
};
