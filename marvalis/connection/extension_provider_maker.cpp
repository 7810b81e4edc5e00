/*
 * Installing and calling the provider maker both go through one slot, which carries the error text
 * for the empty state, so callers need no knowledge of the provider's class.
 */
#include "connection/extension_provider_maker.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<IUnknown, const CRemApiLinkXPtr&> g_extensionProviderMakerSlot(u"Extension service providers are not available.");

}  // namespace

ExtensionServiceProviderMaker SetExtensionServiceProviderMaker(ExtensionServiceProviderMaker maker) {
  return g_extensionProviderMakerSlot.Install(maker);
}

HRESULT MakeExtensionServiceProvider(const CRemApiLinkXPtr& link, IUnknown** provider) {
  return g_extensionProviderMakerSlot.Make(link, provider);
}

}  // namespace Global
