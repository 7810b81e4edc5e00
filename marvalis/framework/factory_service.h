// CFactoryService (coclass FactoryService): new factories for client extensions, each bound to the
// service's link (a copy of the extension service provider's link); never the link's cached ones.
//
// - CreateReqCoverageFactory: the requirement coverage factory, bound to the link's project.
// - CreateGenericFactory(class id text): the generic factory of the extension entity type
//   registered under the class id (CObjectTypeManager::FindByClsid), whatever its kind.
// - CreateFactoryByClsid(class id text): the factory of the kind the type declares: kinds 0 and 1
//   the generic factory, 3 the dependent, 4 the child, 5 the tree factory. Kind 2, a negative
//   kind and a class id without type answer E_NOTIMPL.
// - ICITFactoryService: the application entity, change entity and application impact factories of
//   a folder, initialised with the folder as owner (type code, node id, whether it is virtual).
// A class id text that is no class id answers E_INVALIDARG; 1021 without a connected project.
//
// The factory classes come from the link's creator registry (connection/factory_creators.h); the
// requirement coverage and application impact factories, which have no class there, from the
// makers below, installed by the layers that build them. A class nobody provides answers E_NOTIMPL
// with "... is not available.".
#pragma once

#include "kx/com/coclass.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/base_service_provider.h"
#include "metadata_extension_services.h"

class CFactoryService : public IDispatchImpl<IFactoryService1>,
                        public ICITFactoryService,
                        public CComObjectRootEx<CComMultiThreadModel>,
                        public CBaseServiceProvider {
  KX_COCLASS(CFactoryService, FactoryService)

  // ---- IFactoryService, IFactoryService1 ----
  HRESULT CreateReqCoverageFactory(IDispatch** factory) override;
  HRESULT CreateGenericFactory(BSTR entityClsid, IDispatch** factory) override;
  HRESULT CreateFactoryByClsid(BSTR entityClsid, IDispatch** factory) override;

  // ---- ICITFactoryService ----
  HRESULT CreateApplicationEntityFactory(LONG parentType, VARIANT parentId, LONG parentVirtual,
                                         IDispatch** factory) override;
  HRESULT CreateChangeEntityFactory(LONG parentType, VARIANT parentId, LONG parentVirtual,
                                    IDispatch** factory) override;
  HRESULT CreateApplicationImpactFactory(LONG parentType, VARIANT parentId, LONG parentVirtual,
                                         IDispatch** factory) override;
};

namespace Global {

// A new service bound to a copy of the link, one reference for the caller; the maker the module
// installs into the extension service provider.
HRESULT CreateFactoryService(const CRemApiLinkXPtr& link, IFactoryService** service);

// Makes a new, unbound factory object, one reference for the caller.
typedef HRESULT (*UnboundFactoryMaker)(IDispatch** factory);
// Install a maker (null removes it); each returns the one installed before. Without one, making
// fails with E_NOTIMPL "The requirement coverage factory is not available." / "The application
// impact factory is not available.".
UnboundFactoryMaker SetReqCoverageFactoryMaker(UnboundFactoryMaker maker);
UnboundFactoryMaker SetApplicationImpactFactoryMaker(UnboundFactoryMaker maker);

}  // namespace Global
