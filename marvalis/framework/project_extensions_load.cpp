/*
 * Turns the extension list the connection gives for a project into entries in two places: the
 * project's own extension registry and the global object-type registry. Each listed extension
 * passes through one chain: its provider is created and filed, then its entity types are
 * registered, then its system-fields extension is created, initialised and filed. An optional
 * interface the provider does not answer counts as success with nothing added, while a failure
 * inside a step it does answer is returned. Entries made before a failure are not taken back here;
 * only the loaded mark is withheld.
 */
#include "framework/project_extensions_load.h"

#include <vector>

#include "connection/project_extensions.h"
#include "connection/server_link.h"
#include "framework/connection_dispatch.h"
#include "framework_extensions.h"
#include "framework_seams.h"
#include "connection_extension_data.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/guid.h"
#include "metadata/object_type_manager.h"
#include "metadata_system_fields.h"
#include "runtime/containers/list_items.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"

namespace {

CBstr Take(BSTR text) { return CBstr(text, false); }

// Empty pieces are dropped: "A;;B;" gives A and B. The loop runs to i == length so that the last
// piece ends without a semicolon after it.
std::vector<CBstr> SplitTables(const CBstr& joined) {
  std::vector<CBstr> tables;
  const WCHAR* text = joined.GetString();
  const int length = joined.GetLength();
  int start = 0;
  for (int i = 0; i <= length; ++i) {
    if (i < length && text[i] != u';') continue;
    if (i > start) tables.emplace_back(CBstr(text + start, i - start));
    start = i + 1;
  }
  return tables;
}

// The provider's entity types, entered into the object-type registry.
HRESULT RegisterEntityTypes(IUnknown* provider) {
  CComPtr<IExtensionEntityTypes> types;
  if (FAILED(provider->QueryInterface(KxIidOf<IExtensionEntityTypes>(), reinterpret_cast<void**>(&types))) || !types)
    return S_OK;
  LONG count = 0;
  HRESULT hr = types->GetEntityTypeCount(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 0; i < count; ++i) {
    // What the provider leaves unwritten keeps these values, among them an id of type VT_I4 and no
    // stated owner check.
    LONG code = 0, factoryKind = 0, fetchRange = 0, idKind = VT_I4, ownerCheck = -1;
    VARIANT_BOOL hasSubtypes = VARIANT_FALSE;
    BSTR table = nullptr, idField = nullptr, attachment = nullptr, stamp = nullptr, subtype = nullptr, clsid = nullptr;
    hr = types->GetEntityType(i, &code, &table, &idField, &attachment, &stamp, &subtype, &clsid, &factoryKind,
                              &fetchRange, &hasSubtypes, &idKind, &ownerCheck);
    // The strings are taken over before hr is tested, so those a failing call did hand out are
    // still released.
    CBstr tableText = Take(table), idText = Take(idField), attachmentText = Take(attachment), stampText = Take(stamp),
          subtypeText = Take(subtype), clsidText = Take(clsid);
    if (FAILED(hr)) return hr;
    CLSID entityClass = GUID_NULL;
    // An empty class id is allowed and registers GUID_NULL; only text that does not parse is an
    // error.
    if (!clsidText.IsEmpty() && FAILED(CLSIDFromString(clsidText.GetString(), &entityClass))) return E_FAIL;
    std::optional<bool> check;
    // Three states: -1 leaves the check unset, 0 makes it false and 1 makes it true.
    if (ownerCheck >= 0) check = ownerCheck != 0;
    Global::GetObjectTypeManager().Register(code, tableText.GetString(), attachmentText.GetString(), fetchRange, 3,
                                            entityClass, idText.GetString(), stampText.GetString(),
                                            subtypeText.GetString(), hasSubtypes == VARIANT_TRUE, factoryKind,
                                            static_cast<VARTYPE>(idKind), check);
  }
  return S_OK;
}

// The provider's system-fields extension, created, bound to the link's services and filed.
HRESULT RegisterSystemFields(const CRemApiLinkXPtr& link, IUnknown* provider, CProjectExtensions& registry) {
  CComPtr<IExtensionSystemFields> fields;
  if (FAILED(provider->QueryInterface(KxIidOf<IExtensionSystemFields>(), reinterpret_cast<void**>(&fields))) ||
      !fields)
    return S_OK;
  BSTR classText = nullptr;
  HRESULT hr = fields->GetSystemFieldsClassId(&classText);
  const CBstr classId = Take(classText);
  if (FAILED(hr)) return hr;
  // A provider may answer the interface yet name no class; then it adds no extension.
  if (classId.IsEmpty()) return S_OK;
  CLSID clsid = GUID_NULL;
  CComPtr<ISystemFieldsExtension> extension;
  if (FAILED(CLSIDFromString(classId.GetString(), &clsid)) ||
      FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KxIidOf<ISystemFieldsExtension>(),
                              reinterpret_cast<void**>(&extension))) ||
      !extension)
    return Global::MakeFormatKxError(KxOLE_GENERROR, 216, u"SystemFieldsExtension", nullptr);
  CRemApiLinkXPtr copy(link);
  CComPtr<IUnknown> services;
  hr = copy.GetExtensionServiceProvider(&services);
  if (FAILED(hr)) return hr;
  // Initialised before it is filed, so the registry receives only extensions whose Initialize
  // succeeded.
  hr = extension->Initialize(services);
  if (FAILED(hr)) return hr;
  BSTR tablesText = nullptr;
  hr = fields->GetSystemFieldsTables(&tablesText);
  const CBstr tables = Take(tablesText);
  if (FAILED(hr)) return hr;
  // An empty table list still files the extension, with no tables.
  registry.AddSystemFieldsExtension(extension, SplitTables(tables));
  return S_OK;
}

HRESULT LoadOne(const CRemApiLinkXPtr& link, IExtensionData* data, CProjectExtensions& registry) {
  BSTR idText = nullptr;
  HRESULT hr = data->get_ZelDataProviderId(&idText);
  const CBstr id = Take(idText);
  if (FAILED(hr)) return hr;
  if (id.IsEmpty()) return S_OK;
  CLSID clsid = GUID_NULL;
  if (FAILED(CLSIDFromString(id.GetString(), &clsid)))
    return Global::MakeError(E_FAIL, u"The extension's provider id is not a class id.", GUID_NULL, GUID_NULL);
  // Only a class registered on this machine for in-process use is trusted with the session.
  CComPtr<IExtensionDataProvider> provider;
  // Any creation failure, not only a missing registration, skips the extension and lets the load
  // go on.
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KxIidOf<IExtensionDataProvider>(),
                              reinterpret_cast<void**>(&provider))) ||
      !provider)
    return S_OK;
  BSTR nameText = nullptr;
  hr = provider->get_Name(&nameText);
  const CBstr name = Take(nameText);
  if (FAILED(hr)) return hr;
  registry.AddProvider(name, data, provider);
  hr = RegisterEntityTypes(provider);
  if (FAILED(hr)) return hr;
  return RegisterSystemFields(link, provider, registry);
}

}  // namespace

namespace Global {

HRESULT LoadProjectExtensions(const CRemApiLinkXPtr& link, CProjectExtensions& registry) {
  // The variant and list wrappers may raise; CGenException and _com_error become error results
  // here, and other exceptions pass through to the caller.
  try {
    _variant_t mode(static_cast<LONG>(1));
    _variant_t listed;
    HRESULT hr = InvokeConnection(link, u"GetExtensions", DISPATCH_METHOD, &mode, 1, &listed);
    if (FAILED(hr)) return hr;
    CComPtr<IList> extensions = ListItemAs<IList>(listed);
    hr = ForEachListItem(extensions, [&](const VARIANT& item) -> HRESULT {
      CComPtr<IExtensionData> data = ListItemAs<IExtensionData>(item);
      // An item without IExtensionData is passed over as a success.
      return data ? LoadOne(link, data, registry) : S_OK;
    });
    if (FAILED(hr)) return hr;
    registry.SetLoaded(true);
    return S_OK;
  } catch (const CGenException& error) {
    return MakeKxError(error.Code(), error.Message().GetString(), GUID_NULL, GUID_NULL);
  } catch (const _com_error& error) {
    return MakeKxError(error, GUID_NULL, GUID_NULL);
  }
}

}  // namespace Global
