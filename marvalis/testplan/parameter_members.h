// The members a test parameter and a parameter value share (the defects folder's member bodies,
// defects/entity_members.h, for the rest): a field read as a VARIANT under the log name, and
// whether the parameter is used (TP_REF_COUNT not 0).
#pragma once

#include "defects/entity_members.h"

template <class TData, class TEntity>
HRESULT KxParameterFieldMember(TEntity* entity, const char* log, const WCHAR* field, VARIANT* value) {
  if (value) VariantInit(value);
  return KxEntityMember<TData>(entity, log, [&](TData& data) -> HRESULT {
    if (!value) return E_POINTER;
    return data.get_Field(field, value, entity->KxImpl().Item(), entity->Link());
  });
}

template <class TData, class TEntity>
HRESULT KxParameterIsUsedMember(TEntity* entity, VARIANT_BOOL* used) {
  if (used) *used = VARIANT_FALSE;
  return KxEntityMember<TData>(entity, "get_IsUsed", [&](TData& data) -> HRESULT {
    if (!used) return E_POINTER;
    LONG count = 0;
    const HRESULT hr = data.GetFieldLong(CBstr(u"TP_REF_COUNT"), &count, entity->KxImpl().Item(), entity->Link());
    if (FAILED(hr)) return hr;
    *used = count != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}
