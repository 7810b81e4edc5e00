// Attaching a project's extension objects to an extensible entity or factory.
#include "connection/project_extensions.h"
#include "connection/server_link.h"
#include "framework/com_object_parts.h"
#include "framework_extensions.h"
#include "kx/com/activation.h"
#include "kx/com/combstr.h"
#include "kx/guid.h"
#include "runtime/errors/make_error.h"

namespace {

std::vector<CBstr> SplitClassIds(const CBstr& joined) {
  std::vector<CBstr> ids;
  const WCHAR* text = joined.GetString();
  int start = 0;
  for (int i = 0; i <= joined.GetLength(); ++i) {
    if (i < joined.GetLength() && text[i] != u';') continue;
    if (i > start) ids.emplace_back(CBstr(text + start, i - start));
    start = i + 1;
  }
  return ids;
}

}  // namespace

HRESULT CExtensionsAggregator::AttachExtensions(IUnknown* outer, const CRemApiLinkXPtr& link, const CBstr& table,
                                                bool forFactory, const VARIANT& key) {
  if (!outer) return E_POINTER;
  CProjectExtensions* registry = link.GetExtensions();
  if (!registry) return S_FALSE;
  // One attachment per object: a factory bound again keeps the extensions of its first binding.
  if (attached_.exchange(true)) return S_FALSE;
  std::vector<CBstr> classIds;
  for (const CComPtr<IUnknown>& provider : registry->ProviderObjects()) {
    CComPtr<IExtensionObjectClasses> classes;
    if (!provider ||
        FAILED(provider->QueryInterface(KxIidOf<IExtensionObjectClasses>(), reinterpret_cast<void**>(&classes))) ||
        !classes)
      continue;
    BSTR joined = nullptr;
    CComBSTR tableName(std::u16string_view(table.GetString(), table.GetLength()));
    HRESULT hr = forFactory ? classes->GetFactoryExtensionClassIds(tableName, &joined)
                            : classes->GetEntityExtensionClassIds(tableName, &joined);
    const CBstr text(joined, false);
    if (FAILED(hr)) return hr;
    for (const CBstr& id : SplitClassIds(text)) classIds.push_back(id);
  }
  if (classIds.empty()) return S_OK;

  CRemApiLinkXPtr copy(link);
  CComPtr<IUnknown> services;
  HRESULT hr = copy.GetExtensionServiceProvider(&services);
  if (FAILED(hr)) return hr;
  for (const CBstr& id : classIds) {
    CLSID clsid = GUID_NULL;
    if (FAILED(CLSIDFromString(id.GetString(), &clsid)))
      return Global::MakeError(E_FAIL, u"The extension object's class id is not a class id.", GUID_NULL, GUID_NULL);
    // The aggregated object's own (non-delegating) unknown keeps it alive.
    CComPtr<IUnknown> inner;
    if (FAILED(CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&inner))) ||
        !inner)
      continue;
    // Interfaces asked of the aggregated object count on the outer object: each is given back at once.
    IExtensionObject* extension = nullptr;
    if (SUCCEEDED(inner->QueryInterface(KxIidOf<IExtensionObject>(), reinterpret_cast<void**>(&extension))) &&
        extension) {
      hr = extension->Initialize(key, services);
      extension->Release();
      if (FAILED(hr)) return hr;
    }
    hr = AggregateExtension(inner);
    if (FAILED(hr)) return hr;
    IDispatch* late = nullptr;
    if (SUCCEEDED(inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late))) && late) {
      dispatch_.AddExtensionInterface(late, inner);
      late->Release();
    }
  }
  return S_OK;
}
