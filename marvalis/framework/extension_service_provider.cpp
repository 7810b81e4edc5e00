/*
 * Asks the link for its service provider and narrows the answer to the typed interface, giving
 * null when either step fails.
 */
#include "framework/extension_service_provider.h"

#include "connection/server_link.h"
#include "kx/errorinfo.h"
#include "metadata_extension_services.h"

namespace Global {

CComPtr<IExtensionServiceProvider> ExtensionServiceProviderOf(const CRemApiLinkXPtr& link) {
  // The provider is made on first request without a lock, so a private copy keeps that away from a
  // link other threads may use.
  CRemApiLinkXPtr copy(link);
  CComPtr<IUnknown> made;
  CComPtr<IExtensionServiceProvider> provider;
  if (FAILED(copy.GetExtensionServiceProvider(&made)) || !made ||
      FAILED(made->QueryInterface(KxIidOf<IExtensionServiceProvider>(), reinterpret_cast<void**>(&provider)))) {
    provider.Release();
    SetErrorInfo(0, nullptr);
  }
  return provider;
}

}  // namespace Global
