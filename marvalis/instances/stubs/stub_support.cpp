// What every stub level uses: the link's extension service provider, the level queries and the
// texts the extensions hand back.
#include "connection/server_link.h"
#include "framework/com_object_parts.h"
#include "framework/extension_service_provider.h"
#include "framework/first_answering_extension.h"
#include "instances/stubs/keyed_stub_templates_impl.h"
#include "kx/errorinfo.h"
#include "metadata_extension_services.h"
#include "runtime/strings/bstr_text.h"

namespace kxstub {

CComPtr<IExtensionServiceProvider> ServiceProviderOf(const CRemApiLinkXPtr* link) {
  if (!link) return CComPtr<IExtensionServiceProvider>();
  return Global::ExtensionServiceProviderOf(*link);
}

IUnknown* QueryLevelOf(CKxBaseField& data, REFIID iid) {
  auto* aggregator = dynamic_cast<CExtensionsAggregator*>(&data);
  // The answer counted the data object itself (the extension is aggregated under it).
  return aggregator ? Global::FirstAnsweringExtension(*aggregator, iid) : nullptr;
}

CBstr TakeText(BSTR text) {
  CBstr taken = KxBstrText(text);
  SysFreeString(text);
  return taken;
}

CBstrList SplitNames(const CBstr& text) {
  CBstrList pieces;
  text.Split(&pieces, u';');
  return pieces;
}

}  // namespace kxstub
