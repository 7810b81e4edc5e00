#include "framework/factory_service.h"

#include "connection/factory_creators.h"
#include "connection/factory_stub_kinds.h"
#include "framework/base_factory.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/maker_slot.h"
#include "runtime/errors/make_error.h"

namespace {

constinit CMakerSlot<IDispatch> g_reqCoverage(u"The requirement coverage factory is not available.");
constinit CMakerSlot<IDispatch> g_applicationImpact(u"The application impact factory is not available.");

HRESULT ServiceNotConnected() { return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL); }

HRESULT NotAvailable(const WCHAR* text) { return Global::MakeError(E_NOTIMPL, text, GUID_NULL, GUID_NULL); }

// The extension type registered under the class id text: E_INVALIDARG for a text that is no class
// id, E_NOTIMPL for a class id without type.
HRESULT TypeOfClsid(BSTR text, const CObjectTypeInfo*& type) {
  type = nullptr;
  CLSID clsid = GUID_NULL;
  if (!text || FAILED(CLSIDFromString(text, &clsid)))
    return Global::MakeError(E_INVALIDARG, u"The text is not a class id.", GUID_NULL, GUID_NULL);
  type = Global::GetObjectTypeManager().FindByClsid(clsid);
  if (!type) return NotAvailable(u"The factory of this entity class is not available.");
  return S_OK;
}

// The factory a class id's type declares by its kind: the stub class of the kind's row in the
// factory table, but for the simple-key stub, which the service does not hand out (a kind-2 type
// is refused here, unlike by the link's getter); false for a kind without one here.
bool ClassOfKind(LONG factoryKind, KxFactoryClass& factoryClass) {
  return Global::StubFactoryClassOfKind(factoryKind, &factoryClass) &&
         factoryClass != KxFactoryClass::kSimpleKeyStub;
}

// A made factory bound to the link's project as a root factory; released when the binding fails,
// so no caller gets a factory of no project.
HRESULT BindAsRoot(const CRemApiLinkXPtr& link, CComPtr<IDispatch>& made, IDispatch** factory) {
  const HRESULT hr = link.SetProjectData(made);
  if (FAILED(hr)) return hr;
  *factory = made.Detach();
  return hr;
}

// A made factory initialised as the factory of the owner's entities; released when that fails.
HRESULT BindToOwner(const CRemApiLinkXPtr& link, CComPtr<IDispatch>& made, LONG parentType, const VARIANT& parentId,
                    LONG parentVirtual, IDispatch** factory) {
  CComPtr<IKxBaseFactoryServices> services;
  if (FAILED(made->QueryInterface(KxIidOf<IKxBaseFactoryServices>(), reinterpret_cast<void**>(&services))) ||
      !services) {
    return Global::MakeError(E_NOINTERFACE, u"The factory cannot be given an owner.", GUID_NULL, GUID_NULL);
  }
  const HRESULT hr = services->InitializeFactory(parentType, parentId, parentVirtual != 0, link);
  if (FAILED(hr)) return hr;
  *factory = made.Detach();
  return hr;
}

}  // namespace

HRESULT CFactoryService::CreateReqCoverageFactory(IDispatch** factory) {
  return KxMethod(this, "CreateReqCoverageFactory", [&]() -> HRESULT {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    const CRemApiLinkXPtr link(Link());
    if (!link.UserSession()) return ServiceNotConnected();
    CComPtr<IDispatch> made;
    const HRESULT hr = g_reqCoverage.Make(&made);
    if (FAILED(hr)) return hr;
    if (!made) return E_POINTER;
    return BindAsRoot(link, made, factory);
  });
}

HRESULT CFactoryService::CreateGenericFactory(BSTR entityClsid, IDispatch** factory) {
  return KxMethod(this, "CreateGenericFactory", [&]() -> HRESULT {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    const CObjectTypeInfo* type = nullptr;
    HRESULT hr = TypeOfClsid(entityClsid, type);
    if (FAILED(hr)) return hr;
    const CRemApiLinkXPtr link(Link());
    if (!link.UserSession()) return ServiceNotConnected();
    CComPtr<IDispatch> made;
    hr = Global::CreateFactoryOfClass(KxFactoryClass::kGenericStub, type, &made);
    if (FAILED(hr)) return hr;
    return BindAsRoot(link, made, factory);
  });
}

HRESULT CFactoryService::CreateFactoryByClsid(BSTR entityClsid, IDispatch** factory) {
  return KxMethod(this, "CreateFactoryByClsid", [&]() -> HRESULT {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    const CObjectTypeInfo* type = nullptr;
    HRESULT hr = TypeOfClsid(entityClsid, type);
    if (FAILED(hr)) return hr;
    KxFactoryClass factoryClass = KxFactoryClass::kGenericStub;
    if (!ClassOfKind(type->factoryKind_, factoryClass))
      return NotAvailable(u"The factory of this kind of entity is not available.");
    const CRemApiLinkXPtr link(Link());
    if (!link.UserSession()) return ServiceNotConnected();
    CComPtr<IDispatch> made;
    hr = Global::CreateFactoryOfClass(factoryClass, type, &made);
    if (FAILED(hr)) return hr;
    return BindAsRoot(link, made, factory);
  });
}

namespace {

// The three folder-owned factories: a new factory of the class (or the maker) given its owner.
template <class Make>
HRESULT CreateOwned(const CRemApiLinkXPtr& link, Make&& make, LONG parentType, const VARIANT& parentId,
                    LONG parentVirtual, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!link.UserSession()) return ServiceNotConnected();
  CComPtr<IDispatch> made;
  const HRESULT hr = make(&made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  return BindToOwner(link, made, parentType, parentId, parentVirtual, factory);
}

}  // namespace

HRESULT CFactoryService::CreateApplicationEntityFactory(LONG parentType, VARIANT parentId, LONG parentVirtual,
                                                        IDispatch** factory) {
  return KxMethod(this, "CreateApplicationEntityFactory", [&]() -> HRESULT {
    const CRemApiLinkXPtr link(Link());
    auto make = [](IDispatch** made) {
      return Global::CreateFactoryOfClass(KxFactoryClass::kApplicationEntity, nullptr, made);
    };
    return CreateOwned(link, make, parentType, parentId, parentVirtual, factory);
  });
}

HRESULT CFactoryService::CreateChangeEntityFactory(LONG parentType, VARIANT parentId, LONG parentVirtual,
                                                   IDispatch** factory) {
  return KxMethod(this, "CreateChangeEntityFactory", [&]() -> HRESULT {
    const CRemApiLinkXPtr link(Link());
    auto make = [](IDispatch** made) {
      return Global::CreateFactoryOfClass(KxFactoryClass::kChangeEntity, nullptr, made);
    };
    return CreateOwned(link, make, parentType, parentId, parentVirtual, factory);
  });
}

HRESULT CFactoryService::CreateApplicationImpactFactory(LONG parentType, VARIANT parentId, LONG parentVirtual,
                                                        IDispatch** factory) {
  return KxMethod(this, "CreateApplicationImpactFactory", [&]() -> HRESULT {
    const CRemApiLinkXPtr link(Link());
    auto make = [](IDispatch** made) { return g_applicationImpact.Make(made); };
    return CreateOwned(link, make, parentType, parentId, parentVirtual, factory);
  });
}

namespace Global {

HRESULT CreateFactoryService(const CRemApiLinkXPtr& link, IFactoryService** service) {
  return KxCreate<CFactoryService, IFactoryService1>(service, link);
}

UnboundFactoryMaker SetReqCoverageFactoryMaker(UnboundFactoryMaker maker) { return g_reqCoverage.Install(maker); }

UnboundFactoryMaker SetApplicationImpactFactoryMaker(UnboundFactoryMaker maker) {
  return g_applicationImpact.Install(maker);
}

}  // namespace Global
