// CExtensionServiceProvider (coclass ExtensionServiceProvider): the services a server link offers
// to the client extensions of its project. One is made per link copy, on the link's first request
// (CRemApiLinkXPtr::GetExtensionServiceProvider), and bound to a copy of that link; each service
// object it hands out is new and bound to a copy of the provider's link.
//
// The customization-permission and factory services reach the customization and the factories,
// which live above this layer: they are made through makers those layers install (until then
// E_NOTIMPL with "... is not available."). ExtendedStorage refuses (E_FAIL) a sub-path with "..", an extension not
// in the project's registry, and an extension whose repository root holds "..", is rooted or
// names a drive: the storage stays inside the project's folder of the client cache.
#pragma once

#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/base_service_provider.h"
#include "metadata_extension_services.h"

class CExtensionServiceProvider : public KxSupportErrorInfoOf<CExtensionServiceProvider>,
                                  public IDispatchImpl<IExtensionServiceProvider>,
                                  public CComObjectRootEx<CComMultiThreadModel>,
                                  public CBaseServiceProvider {
  KX_COCLASS(CExtensionServiceProvider, ExtensionServiceProvider)

  HRESULT get_ZnConnection(IDispatch** connection) override;
  HRESULT get_WebConnection(IUnknown** transport) override;
  HRESULT get_CacheManager(ICacheManager** service) override;
  HRESULT get_SystemFieldService(ISystemFieldService** service) override;
  HRESULT get_DataServiceProvider(IDataServiceProvider** service) override;
  HRESULT get_CustomizationPermission(ICustomizationPermissionService** service) override;
  HRESULT get_FactoryService(IFactoryService** service) override;
  HRESULT ExtendedStorage(BSTR extensionName, BSTR subPath, IExtendedStorage** storage) override;
};

namespace Global {

// The makers of the two services built above this layer: a new service bound to a copy of the
// link, one reference for the caller. Each Set installs a maker (null removes it) and returns the
// one installed before.
typedef HRESULT (*CustomizationPermissionServiceMaker)(const CRemApiLinkXPtr& link,
                                                       ICustomizationPermissionService** service);
typedef HRESULT (*FactoryServiceMaker)(const CRemApiLinkXPtr& link, IFactoryService** service);
CustomizationPermissionServiceMaker SetCustomizationPermissionServiceMaker(CustomizationPermissionServiceMaker maker);
FactoryServiceMaker SetFactoryServiceMaker(FactoryServiceMaker maker);

// The maker installed behind the server link's GetExtensionServiceProvider when the module is
// attached: a new provider bound to a copy of the link, one reference for the caller.
HRESULT MakeMetadataExtensionServiceProvider(const CRemApiLinkXPtr& link, IUnknown** provider);

}  // namespace Global
