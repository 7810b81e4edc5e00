// The bodies the COM classes of the defects folder share for their own members: each runs through
// the method boundary under its log name (a record per call, exceptions and errors turned into an
// HRESULT with error information) on the entity's data object of class TData, which E_UNEXPECTED
// "The entity is not bound to its data." answers before the factory bound one. The field members
// read and write through the generic typed accessors, with the entity as the item of the
// connection's item events.
#pragma once

#include "framework/kx_base_field.h"
#include "runtime/com/method_boundary.h"
#include "runtime/strings/cbstr.h"

template <class TData, class TEntity, class F>
HRESULT KxEntityMember(TEntity* entity, const char* log, F&& body) {
  return KxMethod(entity, log, [&]() -> HRESULT {
    auto* data = dynamic_cast<TData*>(entity->Data());
    if (!data) return entity->KxImpl().NotBound();
    return body(*data);
  });
}

// The field as text (E_POINTER for a null out).
template <class TData, class TEntity>
HRESULT KxGetTextMember(TEntity* entity, const char* log, const WCHAR* field, BSTR* value) {
  return KxEntityMember<TData>(entity, log, [&](TData& data) -> HRESULT {
    if (!value) return E_POINTER;
    return data.GetFieldString(field, value, entity->KxImpl().Item(), entity->Link());
  });
}

template <class TData, class TEntity>
HRESULT KxPutTextMember(TEntity* entity, const char* log, const WCHAR* field, BSTR value) {
  return KxEntityMember<TData>(entity, log, [&](TData& data) -> HRESULT {
    return data.PutFieldString(CBstr(field), CBstr(value ? value : u""), entity->KxImpl().Item(), entity->Link());
  });
}

// The field as a date (E_POINTER for a null out).
template <class TData, class TEntity>
HRESULT KxGetDateMember(TEntity* entity, const char* log, const WCHAR* field, DATE* value) {
  return KxEntityMember<TData>(entity, log, [&](TData& data) -> HRESULT {
    if (!value) return E_POINTER;
    return data.GetFieldDate(CBstr(field), value, entity->KxImpl().Item(), entity->Link());
  });
}

template <class TData, class TEntity>
HRESULT KxPutDateMember(TEntity* entity, const char* log, const WCHAR* field, DATE value) {
  return KxEntityMember<TData>(entity, log, [&](TData& data) -> HRESULT {
    return data.PutFieldDate(CBstr(field), value, entity->KxImpl().Item(), entity->Link());
  });
}
