// The item step of a factory whose entity class a later folder builds (its coclass names it by
// entity_class(...) on a keyed level): the factory makes the entity's data object as every factory
// does, so that a data class not yet registered is named first, then answers E_NOTIMPL
// "<entity class> is not available." with error information, since there is no class to make.
#pragma once

#include <string>

#include "framework/entity_data_creators.h"
#include "framework/kx_base_field.h"
#include "runtime/errors/make_error.h"

template <class TData>
HRESULT KxDeclaredEntityNotAvailable(const CObjectTypeInfo* type, const WCHAR* entityClass) {
  if (!type) return E_UNEXPECTED;
  RefPtr<CKxBaseField> data;
  const HRESULT hr = KxMakeEntityData<TData>(type, data);
  if (FAILED(hr)) return hr;
  const std::u16string text = std::u16string(entityClass) + u" is not available.";
  return Global::MakeError(E_NOTIMPL, text.c_str(), GUID_NULL, GUID_NULL);
}
