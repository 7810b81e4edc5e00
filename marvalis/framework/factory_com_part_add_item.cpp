// CFactoryComPart: AddItem in the three bodies the factory classes choose from
// (factory_member_bodies.h), and RemoveItem with the dependent factories' owner check.
//
// A new item is made as Item(Null) makes it, while the factory's adding flag is set, and offered
// to the connection's OnAddingItem with the factory's table name; a sink's refusal releases it
// (1800 "This method is disabled by event handler."). No factory lock is held while the event
// runs, so a sink may call back into the factory, also AddItem.
#include "connection/event_refusal.h"
#include "connection/server_link.h"
#include "framework/base_factory.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_com_part.h"
#include "framework/kx_base_field.h"
#include "kx/com/combstr.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/string_ids.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kEmptyParameterText = 236;  // "Unexpected empty parameter."

bool IsEmptyData(const VARIANT& data) {
  if (data.vt == VT_EMPTY) return true;
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal && data.pvarVal->vt == VT_EMPTY;
}

}  // namespace

HRESULT CFactoryComPart::OfferNewItem(IDispatch** item) {
  RefPtr<CKxBaseField> entity;
  VARIANT none;
  none.vt = VT_NULL;
  HRESULT hr = factory_.GetItem(none, &entity);
  if (FAILED(hr)) return hr;
  IUnknown* object = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
  if (!object) return E_UNEXPECTED;
  CComPtr<IDispatch> made;
  hr = object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  VARIANT offered;
  offered.vt = VT_DISPATCH;
  offered.pdispVal = made;
  CComBSTR table(factory_.TableName().GetString());
  if (factory_.Link().Fire_OnAddingItem(table, offered) == VARIANT_FALSE) {
    // The refused entity leaves the object cache too, so nothing keeps it.
    VARIANT id;
    VariantInit(&id);
    if (SUCCEEDED(entity->get_ID(&id))) factory_.UncacheItem(id);
    VariantClear(&id);
    return Global::EventRefusalError(source_, KxIidOf<IBaseFactory>());
  }
  *item = made.Detach();
  return S_OK;
}

HRESULT CFactoryComPart::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(site_, "AddItem", [&]() -> HRESULT {
    switch (factory_.Bodies().addItem) {
      case KxAddItemBody::kOwned:
        return AddOwnedItem(itemData, item);
      case KxAddItemBody::kSimpleKey:
        return AddSimpleKeyItem(itemData, item);
      case KxAddItemBody::kNewEntity:
        break;
    }
    if (!item) return E_POINTER;
    *item = nullptr;
    const VARIANT& given = itemData.vt == (VT_BYREF | VT_VARIANT) ? (itemData.pvarVal ? *itemData.pvarVal : itemData)
                                                                  : itemData;
    if (given.vt == VT_EMPTY || given.vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
    if (given.vt != VT_NULL) return NotAvailable(u"AddItem of item data");
    HRESULT hr = factory_.BeforeAddItem();
    if (FAILED(hr)) return hr;
    CFactoryAddingScope adding(factory_);
    return OfferNewItem(item);
  });
}

// Item data other than null, empty or a reference to an empty VARIANT make nothing and succeed,
// after the cached lists were dropped.
HRESULT CFactoryComPart::AddOwnedItem(const VARIANT& itemData, IDispatch** item) {
  if (IsEmptyData(itemData)) return E_INVALIDARG;
  if (itemData.vt == VT_NULL && factory_.OwnerNumericId() == -1) {
    return Global::MakeKxError(E_INVALIDARG, kEmptyParameterText, source_, KxIidOf<IBaseFactory>());
  }
  if (!item) return E_POINTER;
  *item = nullptr;
  CFactoryAddingScope adding(factory_);
  HRESULT hr = factory_.CBaseFactory::BeforeAddItem();
  if (FAILED(hr) || itemData.vt != VT_NULL) return hr;
  return OfferNewItem(item);
}

// As the owned body, but the cached lists are dropped before the item data is looked at, and a
// new item needs no owner.
HRESULT CFactoryComPart::AddSimpleKeyItem(const VARIANT& itemData, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  CFactoryAddingScope adding(factory_);
  HRESULT hr = factory_.CBaseFactory::BeforeAddItem();
  if (FAILED(hr)) return hr;
  if (IsEmptyData(itemData)) return E_INVALIDARG;
  if (itemData.vt != VT_NULL) return hr;
  return OfferNewItem(item);
}

HRESULT CFactoryComPart::RemoveItem(VARIANT itemKey) {
  return KxPartMethod(site_, "RemoveItem", [&]() -> HRESULT {
    if (factory_.Bodies().ownerCheckedRemoval && !factory_.CheckOwnerTypePermission()) {
      return Global::MakeKxError(ITEM_E_NO_REMOVE, kNoPermissionString, source_, KxIidOf<IBaseFactory>());
    }
    return factory_.RemoveItem(itemKey, true);
  });
}
