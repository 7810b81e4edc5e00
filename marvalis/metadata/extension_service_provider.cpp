#include "metadata/extension_service_provider.h"

#include "metadata/system_field_service.h"
#include "runtime/com/method_boundary.h"

namespace {

// A service that the connection services have not built yet: a null result and a clear error.
template <class Self, class Out>
HRESULT NotAvailable(Self* self, const char* method, Out** out, const WCHAR* text) {
  return KxMethod(self, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    return KxMethodError(E_NOTIMPL, text);
  });
}

}  // namespace

HRESULT CExtensionServiceProvider::get_ZnConnection(IDispatch** connection) {
  return KxMethod(this, "get_ZnConnection", [&]() -> HRESULT { return CachedConnection(connection); });
}

HRESULT CExtensionServiceProvider::get_WebConnection(IUnknown** transport) {
  return KxMethod(this, "get_WebConnection", [&]() -> HRESULT { return CachedTransport(transport); });
}

HRESULT CExtensionServiceProvider::get_CacheManager(ICacheManager** service) {
  return NotAvailable(this, "get_CacheManager", service, u"The cache manager service is not available.");
}

HRESULT CExtensionServiceProvider::get_SystemFieldService(ISystemFieldService** service) {
  return KxMethod(this, "get_SystemFieldService", [&]() -> HRESULT {
    if (!service) return E_POINTER;
    *service = nullptr;
    // The service binds to a copy made here: assigning from a link flips its session-check
    // switch for the time of the assignment, and this object's link is read by any thread.
    const CRemApiLinkXPtr link(Link());
    return Global::CreateSystemFieldService(link, service);
  });
}

HRESULT CExtensionServiceProvider::get_DataServiceProvider(IDataServiceProvider** service) {
  return NotAvailable(this, "get_DataServiceProvider", service, u"The data service provider is not available.");
}

HRESULT CExtensionServiceProvider::get_CustomizationPermission(ICustomizationPermissionService** service) {
  return NotAvailable(this, "get_CustomizationPermission", service,
                      u"The customization permission service is not available.");
}

HRESULT CExtensionServiceProvider::get_FactoryService(IFactoryService** service) {
  return NotAvailable(this, "get_FactoryService", service, u"The factory service is not available.");
}

HRESULT CExtensionServiceProvider::ExtendedStorage(BSTR, BSTR, IExtendedStorage** storage) {
  return NotAvailable(this, "ExtendedStorage", storage, u"The extended storage service is not available.");
}

namespace Global {

HRESULT MakeMetadataExtensionServiceProvider(const CRemApiLinkXPtr& link, IUnknown** provider) {
  if (!provider) return E_POINTER;
  *provider = nullptr;
  CComObject<CExtensionServiceProvider>* made = nullptr;
  HRESULT hr = CComObject<CExtensionServiceProvider>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  CComPtr<IExtensionServiceProvider> hold(made);
  made->SetServerLink(link);
  return hold->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(provider));
}

}  // namespace Global
