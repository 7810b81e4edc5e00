/*
 * Forwards each property read to a customization type object held behind a mutex. A getter checks
 * its out pointer, takes its own counted pointer through Held or HeldAs, and passes the call on
 * inside KxMethod. SetCustomizationType fills the pointer that the getters read. MakeReqType
 * creates an object, binds it and only then hands it out, so its callers never receive an unbound
 * one.
 */
#include "requirements/req_type.h"

#include "kx/com/object.h"
#include "runtime/com/method_boundary.h"

// The return value is copied before hold is destroyed, so the caller gets a reference of its own.
// A rebinding on another thread then cannot release the object during the caller's call.
CComPtr<ICustomizationReqType> CReqType::Held() {
  std::lock_guard<std::mutex> hold(mutex_);
  return type_;
}

template <class I>
CComPtr<I> CReqType::HeldAs() {
  // Held has left the mutex again by now. QueryInterface is foreign code, and std::mutex is not
  // recursive, so a call back into this object under the lock would deadlock.
  CComPtr<ICustomizationReqType> held = Held();
  CComPtr<I> face;
  // The HRESULT is not kept: COM requires a failed QueryInterface to null the pointer, and the
  // callers test only that.
  if (held) held->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&face));
  return face;
}

HRESULT CReqType::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CComPtr<ICustomizationReqType> held = Held();
    return held ? held->get_ID(pVal) : E_FAIL;
  });
}

HRESULT CReqType::get_Name(BSTR* pVal) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CComPtr<ICustomizationReqType> held = Held();
    return held ? held->get_Name(pVal) : E_FAIL;
  });
}

HRESULT CReqType::get_Icon(IUnknown** pVal) {
  return KxMethod(this, "get_Icon", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CComPtr<ICustomizationReqType> held = Held();
    return held ? held->get_Icon(pVal) : E_FAIL;
  });
}

HRESULT CReqType::get_EditingControl(BSTR* pVal) {
  return KxMethod(this, "get_EditingControl", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CComPtr<ICustomizationReqType> held = Held();
    return held ? held->get_EditingControl(pVal) : E_FAIL;
  });
}

HRESULT CReqType::get_HasDirectCoverage(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_HasDirectCoverage", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CComPtr<ICustomizationReqType> held = Held();
    return held ? held->get_HasDirectCoverage(pVal) : E_FAIL;
  });
}

HRESULT CReqType::get_RiskAnalysisType(LONG* pVal) {
  return KxMethod(this, "get_RiskAnalysisType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CComPtr<ICustomizationReqType2> held = HeldAs<ICustomizationReqType2>();
    return held ? held->get_RiskAnalysisType(pVal) : E_FAIL;
  });
}

HRESULT CReqType::get_Prefix(BSTR* pVal) {
  return KxMethod(this, "get_Prefix", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CComPtr<ICustomizationReqType> held = Held();
    return held ? held->get_Prefix(pVal) : E_FAIL;
  });
}

HRESULT CReqType::get_RichTextTemplate(BSTR* pVal) {
  return KxMethod(this, "get_RichTextTemplate", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    CComPtr<ICustomizationReqType3> held = HeldAs<ICustomizationReqType3>();
    return held ? held->get_RichTextTemplate(pVal) : E_FAIL;
  });
}

HRESULT CReqType::SetCustomizationType(IDispatch* type) {
  return KxMethod(this, "SetCustomizationType", [&]() -> HRESULT {
    if (!type) return E_POINTER;
    CComPtr<ICustomizationReqType> asked;
    // The query goes into a local and runs before the lock is taken, so a failure leaves an
    // earlier binding as it was.
    const HRESULT hr = type->QueryInterface(KxIidOf<ICustomizationReqType>(), reinterpret_cast<void**>(&asked));
    if (FAILED(hr)) return hr;
    // Covers an object that reports success without handing back a pointer; storing that null
    // would unbind this object while answering S_OK.
    if (!asked) return E_NOINTERFACE;
    std::lock_guard<std::mutex> hold(mutex_);
    type_ = asked;
    return S_OK;
  });
}

namespace Global {

HRESULT MakeReqType(IDispatch* customizationType, IDispatch** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  CComPtr<CReqType> made;
  HRESULT hr = KxCreate<CReqType>(&made);
  if (FAILED(hr)) return hr;
  // A null customizationType is refused in there with E_POINTER. On each early return made drops
  // its reference and *type keeps the null set above.
  hr = made->SetCustomizationType(customizationType);
  if (FAILED(hr)) return hr;
  // QueryInterface adds the caller's reference, which keeps the object alive when made releases
  // its own.
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(type));
}

}  // namespace Global
