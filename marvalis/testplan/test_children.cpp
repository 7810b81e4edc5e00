// CKxBaseTest: the factories of the test's children (bound to the test as their owner), its
// coverage factory, its data relation and its last run.
#include "connection/factory_creators.h"
#include "framework/base_factory.h"
#include "instances/assets/asset_workers.h"
#include "instances/data_relation.h"
#include "instances_factories.h"
#include "testplan/test_data.h"

// Hands out factories bound to the test as their owner, and reaches its data relation and last run
// through factories. OwnerKey reads the key and the new-test flag together under the entity's
// lock, so both describe the same moment. GetChildFactory makes a factory by class and lets
// BindChildFactory tie it to that key, while the coverage and asset relation factories get the
// same pair through their own makers. Both data relation methods start from
// GetAssetRelationFactoryOfTest. Each out pointer is checked and cleared before work starts, so a
// failure on the way leaves it null.
void CKxBaseTest::OwnerKey(_variant_t& key, bool& isNew) {
  LockGuard guard(*this);
  key = _variant_t(GetObjectKey().GetString());
  isNew = IsVirtual();
}

HRESULT CKxBaseTest::BindChildFactory(IDispatch* made, IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!made) return E_POINTER;
  CComPtr<IKxBaseFactoryServices> services;
  HRESULT hr = made->QueryInterface(KxIidOf<IKxBaseFactoryServices>(), reinterpret_cast<void**>(&services));
  if (FAILED(hr)) return hr;
  _variant_t key;
  bool isNew = false;
  // Copies the key and the flag and gives the entity's lock back on return, before the factory is
  // called.
  OwnerKey(key, isNew);
  // The child factory's lock is taken outside the entity's.
  hr = services->InitializeFactory(kTypeCode, key, isNew, link);
  if (FAILED(hr)) return hr;
  // The caller keeps its own reference to the made factory, so the out pointer needs one more. It
  // is handed over only after InitializeFactory succeeded; an unbound factory never gets out.
  made->AddRef();
  *factory = made;
  return S_OK;
}

HRESULT CKxBaseTest::GetChildFactory(KxFactoryClass factoryClass, IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> made;
  const HRESULT hr = Global::CreateFactoryOfClass(factoryClass, nullptr, &made);
  if (FAILED(hr)) return hr;
  return BindChildFactory(made, factory, link);
}

HRESULT CKxBaseTest::GetCoverageFactoryOfTest(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  _variant_t key;
  bool isNew = false;
  OwnerKey(key, isNew);
  return GetCoverageFactory(factory, kTypeCode, &key, isNew, link);
}

HRESULT CKxBaseTest::GetLastRun(IDispatch** run, const CRemApiLinkXPtr& link) {
  if (!run) return E_POINTER;
  *run = nullptr;
  CComPtr<IDispatch> runs;
  // The code of a failed lookup is not passed on: failure and a null factory both answer
  // E_POINTER.
  if (FAILED(LinkFactories::GetFactory(KxFactoryClass::kRun, link, &runs)) || !runs) return E_POINTER;
  CComPtr<IRunFactoryInternal> lookup;
  if (FAILED(runs->QueryInterface(KxIidOf<IRunFactoryInternal>(), reinterpret_cast<void**>(&lookup))) || !lookup)
    return NotAvailable(u"The last run of a test");
  return lookup->GetLastRun(NumericId(), -1, -1, run);
}

HRESULT CKxBaseTest::GetAssetRelationFactoryOfTest(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  _variant_t key;
  bool isNew = false;
  OwnerKey(key, isNew);
  IAssetWorkers* workers = Global::AssetWorkersOrError();
  if (!workers) return E_NOTIMPL;
  CSupportAssetRelations relations;
  relations.entityType = assetType_;
  const HRESULT hr = workers->GetAssetRelationFactory(relations, key, isNew, factory, link);
  if (FAILED(hr)) return hr;
  // Success with a null factory becomes an error, so the two data relation methods can use the
  // factory without a check of their own.
  return *factory ? S_OK : E_POINTER;
}

HRESULT CKxBaseTest::CreateDataRelation(LONG resourceId, const VARIANT& mapping, IDispatch** relation,
                                        const CRemApiLinkXPtr& link) {
  if (!relation) return E_POINTER;
  *relation = nullptr;
  CComPtr<IDispatch> factory;
  const HRESULT hr = GetAssetRelationFactoryOfTest(&factory, link);
  if (FAILED(hr)) return hr;
  return Global::CreateDataRelation(factory, resourceId, mapping, relation);
}

HRESULT CKxBaseTest::GetDataRelation(IDispatch** relation, const CRemApiLinkXPtr& link) {
  if (!relation) return E_POINTER;
  *relation = nullptr;
  CComPtr<IDispatch> factory;
  const HRESULT hr = GetAssetRelationFactoryOfTest(&factory, link);
  if (FAILED(hr)) return hr;
  return Global::FindDataRelation(factory, relation);
}
