/*
 * Holds one transition rule: a source value, a destination value, whether the move is allowed, and
 * a mark that the rule was changed. Each accessor takes the object's lock, so single reads and
 * writes do not interleave, but a sequence of calls is not atomic. The setters of the three rule
 * values also raise the mark, which put_Updated can set or clear by itself.
 */
#include "customization/transition_rule.h"

#include "runtime/com/method_boundary.h"

namespace {

HRESULT CopyText(const CBstr& text, BSTR* out) {
  // Hands out a fresh string that the caller must free with SysFreeString; an empty text still
  // yields an allocated, empty BSTR, so null means failure.
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CCustomizationTransitionRule::Create(CComPtr<CComObject<CCustomizationTransitionRule>>& rule) {
  CComObject<CCustomizationTransitionRule>* made = nullptr;
  const HRESULT hr = KxCreate<CCustomizationTransitionRule>(&made);
  if (FAILED(hr)) return hr;
  // Attach takes over the reference held by the raw pointer without adding another.
  rule.Attach(made);
  return S_OK;
}

HRESULT CCustomizationTransitionRule::get_SourceValue(BSTR* pVal) {
  return KxMethod(this, "get_SourceValue", [&]() -> HRESULT {
    ObjectLock lock(this);
    return CopyText(source_, pVal);
  });
}

HRESULT CCustomizationTransitionRule::put_SourceValue(BSTR newVal) {
  return KxMethod(this, "put_SourceValue", [&]() -> HRESULT {
    ObjectLock lock(this);
    source_ = CBstr(newVal ? newVal : u"");
    // Raised even when the new value equals the old one, since nothing is compared.
    updated_ = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRule::get_DestinationValue(BSTR* pVal) {
  return KxMethod(this, "get_DestinationValue", [&]() -> HRESULT {
    ObjectLock lock(this);
    return CopyText(destination_, pVal);
  });
}

HRESULT CCustomizationTransitionRule::put_DestinationValue(BSTR newVal) {
  return KxMethod(this, "put_DestinationValue", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Null is stored as empty text.
    destination_ = CBstr(newVal ? newVal : u"");
    updated_ = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRule::get_IsAllowed(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsAllowed", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = allowed_;
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRule::put_IsAllowed(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_IsAllowed", [&]() -> HRESULT {
    ObjectLock lock(this);
    allowed_ = newVal;
    updated_ = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRule::get_Updated(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Updated", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = updated_;
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRule::put_Updated(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Updated", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Leaves the rule's values alone, so passing VARIANT_FALSE makes a filled rule count as
    // unchanged.
    updated_ = newVal;
    return S_OK;
  });
}
