// CKxBaseTest: the factories of the test's children (bound to the test as their owner), its
// coverage factory and its last run.
#include "connection/factory_creators.h"
#include "framework/base_factory.h"
#include "instances_factories.h"
#include "testplan/test_data.h"

HRESULT CKxBaseTest::BindChildFactory(IDispatch* made, IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!made) return E_POINTER;
  CComPtr<IKxBaseFactoryServices> services;
  HRESULT hr = made->QueryInterface(KxIidOf<IKxBaseFactoryServices>(), reinterpret_cast<void**>(&services));
  if (FAILED(hr)) return hr;
  _variant_t key;
  bool isNew = false;
  {
    LockGuard guard(*this);
    key = _variant_t(GetObjectKey().GetString());
    isNew = IsVirtual();
  }
  // The child factory's lock is taken outside the entity's.
  hr = services->InitializeFactory(kTypeCode, key, isNew, link);
  if (FAILED(hr)) return hr;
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
  {
    LockGuard guard(*this);
    key = _variant_t(GetObjectKey().GetString());
    isNew = IsVirtual();
  }
  return GetCoverageFactory(factory, kTypeCode, &key, isNew, link);
}

HRESULT CKxBaseTest::GetLastRun(IDispatch** run, const CRemApiLinkXPtr& link) {
  if (!run) return E_POINTER;
  *run = nullptr;
  CComPtr<IDispatch> runs;
  if (FAILED(LinkFactories::GetFactory(KxFactoryClass::kRun, link, &runs)) || !runs) return E_POINTER;
  CComPtr<IRunFactoryInternal> lookup;
  if (FAILED(runs->QueryInterface(KxIidOf<IRunFactoryInternal>(), reinterpret_cast<void**>(&lookup))) || !lookup)
    return NotAvailable(u"The last run of a test");
  return lookup->GetLastRun(NumericId(), -1, -1, run);
}
