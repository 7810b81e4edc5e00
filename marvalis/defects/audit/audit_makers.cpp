/*
 * Creates audit factories already bound to their owner and registers the functions through which
 * entities obtain them and their history. Both public makers go through one template that creates,
 * binds and only then hands out the object. The makers for entities first pack type code, key and
 * table into an owner value.
 */
#include "defects/audit/audit_makers.h"

#include "defects/audit/audit_factories.h"
#include "defects/audit/history.h"
#include "framework/entity_service_makers.h"
#include "kx/com/comptr.h"

namespace {

template <class TFactory>
HRESULT MakeBound(const CAuditOwner& owner, LONG actionId, const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<TFactory> made;
  HRESULT hr = KxCreate<TFactory>(&made);
  if (FAILED(hr)) return hr;
  // A failed binding releases the new factory through made, and the caller's pointer stays null.
  hr = made->BindToAuditOwner(owner, actionId, link);
  if (FAILED(hr)) return hr;
  // QueryInterface adds the reference the caller receives; the one held by made ends with this
  // function.
  return made->GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}

CAuditOwner EntityOwner(LONG ownerType, const CBstr& ownerKey, const CBstr& ownerTable) {
  CAuditOwner owner;
  owner.typeCode = ownerType;
  owner.key = ownerKey;
  owner.table = ownerTable;
  return owner;
}

HRESULT MakeEntityRecords(LONG ownerType, const CBstr& ownerKey, const CBstr& ownerTable, const CRemApiLinkXPtr& link,
                          IDispatch** factory) {
  return Global::MakeAuditRecordFactory(EntityOwner(ownerType, ownerKey, ownerTable), link, factory);
}

HRESULT MakeEntityProperties(LONG ownerType, const CBstr& ownerKey, const CBstr& ownerTable,
                             const CRemApiLinkXPtr& link, IDispatch** factory) {
  // With -1 the list fetch leaves out AP_ACTION_ID, so the changes of all the owner's actions are
  // listed.
  return Global::MakeAuditPropertyFactory(EntityOwner(ownerType, ownerKey, ownerTable), -1, link, factory);
}

}  // namespace

namespace Global {

HRESULT MakeAuditPropertyFactory(const CAuditOwner& owner, LONG actionId, const CRemApiLinkXPtr& link,
                                 IDispatch** factory) {
  return MakeBound<CAuditPropertyFactory>(owner, actionId, link, factory);
}

HRESULT MakeAuditRecordFactory(const CAuditOwner& owner, const CRemApiLinkXPtr& link, IDispatch** factory) {
  // Record lists are not narrowed to one action, so -1 also keeps the action suffix out of their
  // cache key.
  return MakeBound<CAuditRecordFactory>(owner, -1, link, factory);
}

void InstallAuditMakers() {
  SetAuditRecordFactoryMaker(&MakeEntityRecords);
  SetAuditPropertyFactoryMaker(&MakeEntityProperties);
  SetHistoryMaker(&MakeHistory);
}

// A maker added to InstallAuditMakers needs its null here as well, or its pointer stays registered
// after removal.
void RemoveAuditMakers() {
  SetAuditRecordFactoryMaker(nullptr);
  SetAuditPropertyFactoryMaker(nullptr);
  SetHistoryMaker(nullptr);
}

}  // namespace Global
