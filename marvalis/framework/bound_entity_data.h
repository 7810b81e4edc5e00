// The data creator of an entity kind whose factories make their items through the creator of the
// kind's type code (Global::CreateEntityData; the owner-bound factories), which must hand each
// data object bound to its entity's COM object: a new data object of class TData bound to a new
// TItem. The interface generator registers it for the type code of the entity coclass's row
// (framework/built_entity_data.h).
//
// The COM object is made without a link (the creator is given none); the factory initialises the
// data object with its link, and the data class hands that link on to its COM object
// (KxTakeLinkOfFactory) before the object is handed out.
#pragma once

#include "connection/kx_base.h"
#include "framework/factory_com_levels.h"

template <class TItem, class TData>
HRESULT KxMakeBoundEntityData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  RefPtr<CKxBaseField> entity;
  const HRESULT hr = KxCreateEntity<TItem, TData>(type, CRemApiLinkXPtr(), entity);
  if (FAILED(hr)) return hr;
  data = entity;
  return S_OK;
}

// The COM object of class TItem that owns `data` takes `link` as its own (nothing for a data object
// of another class's object). Called by the data class's initialisation, before the entity is
// shared with another thread.
template <class TItem>
void KxTakeLinkOfFactory(const CKxBaseField& data, const CRemApiLinkXPtr& link) {
  if (auto* item = dynamic_cast<TItem*>(data.GetControllingUnknown())) static_cast<CKxBase&>(*item).Link() = link;
}
