// The field hooks of the extension objects aggregated into an entity, asked before its setter.
#include <vector>

#include "connection/server_link.h"
#include "framework/com_object_parts.h"
#include "framework_extensions.h"
#include "kx/com/combstr.h"
#include "kx/errorinfo.h"

namespace {

// A hook's result that ends the put with the hook's HRESULT.
constexpr LONG kPutTakenOver = 1001;

}  // namespace

HRESULT CExtensionsAggregator::RunPutFieldHooks(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                                const CRemApiLinkXPtr& link, bool& answered,
                                                VARIANT& replacement) const {
  answered = false;
  VariantClear(&replacement);
  std::vector<CComPtr<IEntityExtensionFieldHook>> hooks;
  for (size_t i = 0;; ++i) {
    IUnknown* extension = ExtensionAt(i);
    if (!extension) break;
    CComPtr<IEntityExtensionFieldHook> hook;
    if (SUCCEEDED(extension->QueryInterface(KxIidOf<IEntityExtensionFieldHook>(), reinterpret_cast<void**>(&hook))) &&
        hook)
      hooks.push_back(hook);
  }
  if (hooks.empty()) return S_OK;

  // A copy of the link makes the provider for this put: the caller's link may be in use on other
  // threads, and its provider is made on first request without a lock.
  CRemApiLinkXPtr copy(link);
  CComPtr<IUnknown> services;
  if (FAILED(copy.GetExtensionServiceProvider(&services))) {
    // The hooks do without; the failure is not the put's.
    services.Release();
    SetErrorInfo(0, nullptr);
  }
  const CComBSTR field(name);
  for (const CComPtr<IEntityExtensionFieldHook>& hook : hooks) {
    VARIANT offered;
    VariantInit(&offered);
    LONG result = 0;
    const HRESULT hr = hook->OnPutField(field, value, item, services, &offered, &result);
    if (result == kPutTakenOver) {
      VariantClear(&offered);
      answered = true;
      return hr;
    }
    if (SUCCEEDED(hr) && offered.vt != VT_EMPTY && offered.vt != VT_NULL) {
      VariantClear(&replacement);
      replacement = offered;  // the offered value is taken over whole
    } else {
      VariantClear(&offered);
    }
  }
  return S_OK;
}
