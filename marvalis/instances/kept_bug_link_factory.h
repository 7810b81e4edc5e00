// The all-to-defect link factory an entity keeps (a test's, a test set's): made on first use, bound
// to the entity and kept by it until its data object goes.
#pragma once

#include "framework/kx_base_field.h"
#include "instances/root_rows.h"
#include "kx/com/comptr.h"

// `kept` when it holds a factory, else a new CAll2BugLinkFactory bound to the entity (the owner
// type, the entity's object key as a VARIANT, its new flag and its table) and kept there; a failed
// binding keeps nothing and is the answer. One reference for the caller; E_POINTER for a null out.
// The caller holds the entity's lock; raises what the entity's key raises.
inline HRESULT KxKeptBugLinkFactory(CKxBaseField& entity, LONG ownerType, const CRemApiLinkXPtr& link,
                                    CComPtr<IDispatch>& kept, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!kept) {
    CComPtr<CAll2BugLinkFactory> made;
    HRESULT hr = KxCreate<CAll2BugLinkFactory>(&made);
    if (FAILED(hr)) return hr;
    hr = made->BindToOwner(ownerType, _variant_t(entity.GetObjectKey().GetString()), entity.IsVirtual(),
                           entity.TableName(), link);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> dispatch;
    hr = made->GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) return hr;
    kept = dispatch;
  }
  *factory = kept;
  (*factory)->AddRef();
  return S_OK;
}
