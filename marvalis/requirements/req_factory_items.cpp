// CReqFactory: the requirements it hands out, CReq objects over their data objects.
#include "framework/factory_entity_items.h"
#include "requirements/req_factory.h"
#include "requirements/req_object.h"

HRESULT CReqFactory::get_Item(const VARIANT& id, IDispatch** item) { return KxFactoryItemDispatch(*this, id, item); }

HRESULT CReqFactory::CreateItemData(RefPtr<CKxBaseField>& entity) {
  return KxCreateFactoryEntity<CReq, ExtensibleEntityBase<CKxBaseReq>>(*this, entity);
}
