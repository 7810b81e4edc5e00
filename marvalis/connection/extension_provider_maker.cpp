#include "connection/extension_provider_maker.h"

#include <atomic>

#include "runtime/errors/make_error.h"

namespace Global {

namespace {
std::atomic<ExtensionServiceProviderMaker> g_providerMaker{nullptr};
}  // namespace

ExtensionServiceProviderMaker SetExtensionServiceProviderMaker(ExtensionServiceProviderMaker maker) {
  return g_providerMaker.exchange(maker);
}

HRESULT MakeExtensionServiceProvider(const CRemApiLinkXPtr& link, IUnknown** provider) {
  if (!provider) return E_POINTER;
  *provider = nullptr;
  ExtensionServiceProviderMaker maker = g_providerMaker.load();
  if (!maker) return MakeError(E_NOTIMPL, u"Extension service providers are not available.", GUID_NULL, GUID_NULL);
  return maker(link, provider);
}

}  // namespace Global
