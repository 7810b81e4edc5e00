// The data part of a test factory of the simple-key test entity: a CBaseFactory whose list fetch
// sends "GetSimpleKeyEntity" with the filter request (and TABLE_NAME) and whose deletion sends
// "DeleteSimpleKeyEntity" with IDS, both through the link's GenericFRecCall, which the tests
// script on the loopback server. Entities it makes are SimpleKeyEntity COM objects of the type
// it was given; its Item answers the entity's IDispatch. The tests reach every services operation
// directly on this object.
#pragma once

#include <functional>

#include "framework/base_factory.h"
#include "kx/sync.h"
#include "simple_key_entity.h"

namespace kxtest {

class TestFactoryData : public CBaseFactory {
 public:
  // type: the entity type (not owned; it outlives the factory).
  explicit TestFactoryData(const CObjectTypeInfo* type);
  ~TestFactoryData() override;

  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override;
  HRESULT FetchList(CFactoryFetchContext& context) override;
  void Lock() override { EnterCriticalSection(&lock_); }
  void Unlock() override { LeaveCriticalSection(&lock_); }
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override;
  // The server deletion: IDS = the ids text; the reply's IDS (else the ids sent) are the deleted
  // ones; record gets the reply text.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;

  // Called, when set, with the related record that NotifyRelatedChange was given, and whether the
  // factory's lock was free at that moment (then the base's answer follows).
  std::function<void(const CBstr& record, bool lockFree)> onRelatedChange;
  HRESULT NotifyRelatedChange(const CRemApiLinkXPtr& link, const CBstr& record) override;

  // Whether another thread could take the factory's lock right now.
  bool LockIsFree();

  // The entity COM objects made so far (the factory keeps them alive for the test).
  const std::vector<CComPtr<SimpleKeyEntity>>& Made() const { return made_; }

 private:
  CRITICAL_SECTION lock_;
  std::vector<CComPtr<SimpleKeyEntity>> made_;
};

}  // namespace kxtest
