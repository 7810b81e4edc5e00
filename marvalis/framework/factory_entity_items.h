// The items of a factory class that makes its entities itself on a level that leaves them open
// (the defect and attachment factories): Item as the COM object of the data object that GetItem
// finds or makes, and the data object of a new item, an entity class over its data class bound to
// the factory's table and link.
#pragma once

#include "framework/factory_com_levels.h"

// E_POINTER for a null out (set to null first); GetItem's failure; E_UNEXPECTED for a data object
// without its COM object.
inline HRESULT KxFactoryItemDispatch(CBaseFactory& factory, const VARIANT& id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  RefPtr<CKxBaseField> entity;
  HRESULT hr = factory.GetItem(id, &entity);
  if (FAILED(hr)) return hr;
  IUnknown* owner = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
  if (!owner) return E_UNEXPECTED;
  return owner->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}

// A new TItem bound to a new TData of the factory's type (looked up by its table when the factory
// has no descriptor).
template <class TItem, class TData>
HRESULT KxCreateFactoryEntity(CBaseFactory& factory, RefPtr<CKxBaseField>& entity) {
  const CObjectTypeInfo* type = factory.TypeDescriptor();
  if (!type) type = Global::GetObjectTypeManager().FindByTableName(factory.TableName().GetString());
  return KxCreateEntity<TItem, TData>(type, factory.Link(), entity);
}
