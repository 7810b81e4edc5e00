/*
 * Hands out the services of a server link to client extensions and opens an extension's storage
 * folder in the client cache. The service getters follow one pattern: copy the provider's link
 * into a local, then pass the copy to a creating function, so that work on the link does not touch
 * the shared member. Two services are made through slots that a higher layer fills with the Set
 * functions at the end, so those must run before the matching getters can succeed. The storage
 * method instead checks its inputs, builds a path from cache folder, project, extension root and
 * sub-path, and opens that path.
 */
#include "metadata/extension_service_provider.h"

#include "connection/link_services.h"
#include "connection/project_extensions.h"
#include "connection/user_session.h"
#include "connection_extension_data.h"
#include "metadata/extension_data_services.h"
#include "metadata/system_field_service.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/maker_slot.h"
#include "runtime/helpers/extended_storage.h"

namespace {

// constinit makes the slots ready before any dynamic initializer runs, so a maker may be installed
// during start-up of another module part without depending on initialization order.
constinit CMakerSlot<ICustomizationPermissionService, const CRemApiLinkXPtr&> g_permissionService(
    u"The customization permission service is not available.");
constinit CMakerSlot<IFactoryService, const CRemApiLinkXPtr&> g_factoryService(
    u"The factory service is not available.");

}  // namespace

HRESULT CExtensionServiceProvider::get_ZnConnection(IDispatch** connection) {
  return KxMethod(this, "get_ZnConnection", [&]() -> HRESULT { return CachedConnection(connection); });
}

HRESULT CExtensionServiceProvider::get_WebConnection(IUnknown** transport) {
  return KxMethod(this, "get_WebConnection", [&]() -> HRESULT { return CachedTransport(transport); });
}

HRESULT CExtensionServiceProvider::get_CacheManager(ICacheManager** service) {
  return KxMethod(this, "get_CacheManager", [&]() -> HRESULT {
    const CRemApiLinkXPtr link(Link());
    return Global::CreateCacheManager(link, service);
  });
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
  return KxMethod(this, "get_DataServiceProvider", [&]() -> HRESULT {
    const CRemApiLinkXPtr link(Link());
    return Global::CreateDataServiceProvider(link, service);
  });
}

HRESULT CExtensionServiceProvider::get_CustomizationPermission(ICustomizationPermissionService** service) {
  return KxMethod(this, "get_CustomizationPermission", [&]() -> HRESULT {
    const CRemApiLinkXPtr link(Link());
    return g_permissionService.Make(link, service);
  });
}

HRESULT CExtensionServiceProvider::get_FactoryService(IFactoryService** service) {
  return KxMethod(this, "get_FactoryService", [&]() -> HRESULT {
    const CRemApiLinkXPtr link(Link());
    return g_factoryService.Make(link, service);
  });
}

namespace {

// Looks at each pair of neighbouring characters, so an empty or one-character path passes. Two
// adjacent dots count wherever they stand: "a..b" is refused just like "..\a".
bool HoldsParentStep(const CBstr& path) {
  const WCHAR* text = path.GetString();
  for (int i = 0; i + 1 < path.GetLength(); ++i)
    if (text[i] == u'.' && text[i + 1] == u'.') return true;
  return false;
}

// A root that could leave the project's folder: a parent step, a rooted path or a drive.
bool LeavesTheProjectFolder(const CBstr& root) {
  if (HoldsParentStep(root)) return true;
  const WCHAR* text = root.GetString();
  if (root.GetLength() > 0 && (text[0] == u'\\' || text[0] == u'/')) return true;
  for (int i = 0; i < root.GetLength(); ++i)
    if (text[i] == u':') return true;
  return false;
}

}  // namespace

// The steps run from cheap to costly: the sub-path is checked first, then the extension and its
// root, then the session, and only then are the link services and the storage made. *storage is
// cleared at the start, so a failure at a later check leaves it null.
HRESULT CExtensionServiceProvider::ExtendedStorage(BSTR extensionName, BSTR subPath, IExtendedStorage** storage) {
  return KxMethod(this, "ExtendedStorage", [&]() -> HRESULT {
    if (!storage) return E_POINTER;
    *storage = nullptr;
    const CBstr sub(subPath, true);
    if (HoldsParentStep(sub)) return KxMethodError(E_FAIL, u"The storage path may not hold \"..\".");
    const CRemApiLinkXPtr link(Link());
    CProjectExtensions* registry = link.GetExtensions();
    // A missing registry, an unknown extension, a provider without data and data without
    // IExtensionData all leave the data pointer null and end in the same "not registered" error.
    // That is why the result of QueryInterface is dropped and the pointer tested instead.
    const CProjectExtensions::Provider* provider = registry ? registry->FindProvider(CBstr(extensionName, true)) : nullptr;
    CComPtr<IExtensionData> data;
    if (provider && provider->data)
      static_cast<void>(provider->data->QueryInterface(KxIidOf<IExtensionData>(), reinterpret_cast<void**>(&data)));
    if (!data) return KxMethodError(E_FAIL, u"The extension is not registered in the project.");
    BSTR rootText = nullptr;
    HRESULT hr = data->get_RepositoryRoot(&rootText);
    const CBstr root(rootText, false);
    if (FAILED(hr)) return hr;
    // The extension's root comes from the server: it stays inside the project's folder.
    if (LeavesTheProjectFolder(root))
      return KxMethodError(E_FAIL, u"The extension's repository root leaves the project's folder.");
    // The session supplies the project's folder id, which is the part of the path that keeps the
    // storage of different projects apart.
    CKxUserSession* session = link.UserSession();
    if (!session) return KxMethodError(E_FAIL, u"Project is not connected.");
    // With cache folder C:\cache, folder id P1, root Ext and sub-path a\b the path becomes
    // C:\cache\P1\Ext\a\b.
    CBstr path = CRemApiLinkXPtr::GetClientCacheFolder(link);
    path += u"\\";
    path += session->ProjectFolderId();
    path += u"\\";
    path += root;
    // A sub-path that brings its own leading backslash gets no second one, so \a\b gives the same
    // path as a\b. An empty sub-path leaves the path ending in a backslash; the empty test comes
    // first so that the first character is read only when there is one.
    if (sub.IsEmpty() || sub.GetString()[0] != u'\\') path += u"\\";
    path += sub;
    CComPtr<_IKxServerLinkServices> services;
    hr = Global::CreateLinkServices(link, &services);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> made;
    hr = Global::CreateExtendedStorage(services, path, CBstr(), false, &made);
    if (FAILED(hr)) return hr;
    // QueryInterface takes the caller's own reference; the one held by the local pointer is
    // released on return.
    return made->QueryInterface(KxIidOf<IExtendedStorage>(), reinterpret_cast<void**>(storage));
  });
}

namespace Global {

CustomizationPermissionServiceMaker SetCustomizationPermissionServiceMaker(CustomizationPermissionServiceMaker maker) {
  return g_permissionService.Install(maker);
}

FactoryServiceMaker SetFactoryServiceMaker(FactoryServiceMaker maker) { return g_factoryService.Install(maker); }

HRESULT MakeMetadataExtensionServiceProvider(const CRemApiLinkXPtr& link, IUnknown** provider) {
  return KxCreate<CExtensionServiceProvider>(provider, link);
}

}  // namespace Global
