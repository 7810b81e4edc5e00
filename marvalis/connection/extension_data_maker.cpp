/*
 * Keeps the extension-data maker in one slot that both functions forward to, so callers can create
 * description objects without knowing the class that implements them.
 */
#include "connection/extension_data_maker.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<IExtensionDataInternal, const CExtensionDescription&> g_extensionDataMakerSlot(
    u"Extension data objects are not available.");

}  // namespace

ExtensionDataMaker SetExtensionDataMaker(ExtensionDataMaker maker) { return g_extensionDataMakerSlot.Install(maker); }

HRESULT CreateExtensionData(const CExtensionDescription& description, IExtensionDataInternal** data) {
  return g_extensionDataMakerSlot.Make(description, data);
}

}  // namespace Global
