/*
 * Supplies coverable entities with their coverage factory and resolves the requirement argument of
 * coverage operations. The template part makes a factory on first demand, binds it to the owner
 * and keeps it, so owner data passed on later calls have no effect. Independently of that,
 * GetRequirementFromVariant first replaces a reference by its target, then returns a passed object
 * directly or fetches the requirement by id through the link.
 */
#include "instances/coverable.h"

#include "connection/factory_getters.h"
#include "framework/base_factory.h"
#include "instances/root_rows.h"
#include "kx/com/object.h"
#include "kx/comutil.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/string_helpers.h"

namespace {

constexpr LONG kCoverableRequirementType = 7;
constexpr LONG kCoverableUnexpected = 5000;  // KxOLE_UNEXPECTED

}  // namespace

template <class T>
HRESULT CBaseCoverable<T>::NewCoverageFactory(CComPtr<IUnknown>& made) {
  CComPtr<T> factory;
  const HRESULT hr = KxCreate<T>(&factory);
  if (FAILED(hr)) return hr;
  made = factory->GetUnknown();
  return S_OK;
}

template <class T>
HRESULT CBaseCoverable<T>::GetCoverageFactory(IDispatch** result, LONG ownerType, VARIANT* ownerKey,
                                              bool ownerVirtual, const CRemApiLinkXPtr& link) {
  if (!result) return E_POINTER;
  *result = nullptr;
  CComPtr<IUnknown> kept;
  {
    // Copying the pointer out under the lock gives this call its own reference, so the rest can
    // run unlocked.
    std::lock_guard<std::mutex> guard(lock_);
    kept = factory_;
  }
  if (!kept) {
    CComPtr<IUnknown> made;
    HRESULT hr = NewCoverageFactory(made);
    if (FAILED(hr)) return hr;
    if (!made) return E_POINTER;
    CComPtr<IKxBaseFactoryServices> services;
    hr = made->QueryInterface(KxIidOf<IKxBaseFactoryServices>(), reinterpret_cast<void**>(&services));
    if (FAILED(hr)) return hr;
    _variant_t key;
    // A null ownerKey binds the factory with an empty VARIANT as its key.
    if (ownerKey) key = *ownerKey;
    // Binding comes before the store below, so no other thread can be handed a factory that is not
    // yet initialised.
    hr = services->InitializeFactory(ownerType, key, ownerVirtual, link);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> guard(lock_);
    if (!factory_) factory_ = made;
    kept = factory_;
  }
  return kept->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(result));
}

// The bodies are visible in this file alone, so a further T needs its own line here or its users
// will not link.
template class CBaseCoverable<CCoverageFactory>;
template class CBaseCoverable<CReqCoverageFactory>;

namespace Global {

HRESULT GetRequirementFromVariant(VARIANT requirement, const CRemApiLinkXPtr& link, IDispatch** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  try {
    _variant_t value;
    switch (requirement.vt) {
      case VT_BYREF | VT_BSTR:
        value = _variant_t(requirement.pbstrVal ? *requirement.pbstrVal : nullptr);
        break;
      case VT_BYREF | VT_DISPATCH:
        // The second argument adds a reference: the object still belongs to the caller, and value
        // releases its own reference on leaving.
        value = _variant_t(requirement.ppdispVal ? *requirement.ppdispVal : nullptr, true);
        break;
      case VT_BYREF | VT_VARIANT:
        // A null pvarVal leaves value empty, so id stays -1 and the answer is E_INVALIDARG.
        if (requirement.pvarVal) value = *requirement.pvarVal;
        break;
      case VT_BYREF | VT_I2:
        value = _variant_t(requirement.piVal ? *requirement.piVal : static_cast<SHORT>(0));
        break;
      case VT_BYREF | VT_I4:
        // A null pointer reads as 0, which is not negative and is therefore looked up as an id.
        value = _variant_t(requirement.plVal ? *requirement.plVal : 0);
        break;
      default:
        value = requirement;
        break;
    }
    LONG id = -1;
    switch (value.vt) {
      case VT_DISPATCH:
        if (!value.pdispVal) return E_INVALIDARG;
        return value.pdispVal->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(result));
      case VT_I2:
        id = value.iVal;
        break;
      case VT_I4:
        id = value.lVal;
        break;
      case VT_BSTR:
        id = NAuxiliary::StringToLong(value.bstrVal);
        break;
      default:
        break;
    }
    if (id < 0) return E_INVALIDARG;
    return LinkFactories::GetEntityByTypeCode(result, link, kCoverableRequirementType, id);
  } catch (...) {
    return MakeKxError(kCoverableUnexpected, GUID_NULL, GUID_NULL);
  }
}

}  // namespace Global
