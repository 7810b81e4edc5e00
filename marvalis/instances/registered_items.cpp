/*
 * Builds a factory's entity data objects and hands out its items as IDispatch.
 * MakeRegisteredItemData turns the factory's type into a bound data object, while RegisteredItem
 * asks the factory's GetItem for the holder and queries the COM object behind it.
 */
#include "instances/registered_items.h"

#include "framework/entity_data_creators.h"
#include "framework/kx_base_field.h"
#include "metadata/object_type_manager.h"
#include "runtime/errors/make_error.h"

namespace Global {

HRESULT MakeRegisteredItemData(CBaseFactory& factory, const WCHAR* dataClass, const WCHAR* noComObject,
                               RefPtr<CKxBaseField>& entity) {
  const CObjectTypeInfo* type = factory.TypeDescriptor();
  // The table name is looked up only when the factory has no descriptor.
  if (!type) type = GetObjectTypeManager().FindByTableName(factory.TableName().GetString());
  if (!type) return E_UNEXPECTED;
  // Built in a local holder, so a failure leaves the caller's entity as it was.
  RefPtr<CKxBaseField> data;
  const HRESULT hr = CreateEntityData(type, dataClass, data);
  // A creator that answers without an object made none: no empty holder goes on.
  if (hr == E_POINTER) return MakeError(E_OUTOFMEMORY, u"The item's data object could not be made.", GUID_NULL, GUID_NULL);
  if (FAILED(hr)) return hr;
  if (data.IsNull() || !data->GetControllingUnknown()) return MakeError(E_NOTIMPL, noComObject, GUID_NULL, GUID_NULL);
  entity = data;
  return S_OK;
}

HRESULT RegisteredItem(CBaseFactory& factory, const VARIANT& id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  RefPtr<CKxBaseField> entity;
  HRESULT hr = factory.GetItem(id, &entity);
  if (FAILED(hr)) return hr;
  IUnknown* object = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
  if (!object) return E_UNEXPECTED;
  // QueryInterface takes the caller's own reference, which outlasts the local holder.
  return object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}

}  // namespace Global
