// The fields section's value-to-code conversion: the client extensions' handlers first, then the
// loaded by-code values.
#include "connection/project_extensions.h"
#include "customization/fields_section.h"
#include "kx/com/comvariant.h"
#include "metadata_system_fields.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"

namespace {

constexpr char kHandlersMethod[] = "CCustomizationFields::CallHandlersForValueToCode";

}  // namespace

// Asks the handlers in registry order until one answers. S_OK with answered still false means that
// none did, and code is then unchanged; a failing handler ends the search with its error.
HRESULT CCustomizationFields::CallHandlersForValueToCode(BSTR table, BSTR nameColumn, const VARIANT& value,
                                                         bool& answered, LONG& code) {
  answered = false;
  std::vector<CComPtr<ISystemFieldsExtension>> handlers;
  {
    // The link copy lives only in this block and is gone before any handler runs; the vector holds
    // its own references to the handlers.
    const CRemApiLinkXPtr link = LinkCopy();
    CProjectExtensions* registry = link.GetExtensions();
    if (registry) {
      for (const CComPtr<IUnknown>& extension : registry->SystemFieldsExtensions()) {
        CComPtr<ISystemFieldsExtension> handler;
        if (extension && SUCCEEDED(extension->QueryInterface(KxIidOf<ISystemFieldsExtension>(),
                                                             reinterpret_cast<void**>(&handler))))
          handlers.push_back(handler);
      }
    }
  }
  for (const CComPtr<ISystemFieldsExtension>& handler : handlers) {
    // Reset for each handler, so one that leaves the flow untouched counts as passing the value
    // on.
    LONG flow = kExtensionFlowContinue;
    CComVariant id;
    HRESULT hr = handler->ValueToCode(table, nameColumn, value, &flow, &id);
    if (FAILED(hr)) return hr;
    if (flow == kExtensionFlowBreakAndReturn) {
      CComVariant number;
      // The answer may come in any type that converts: the text "42" gives 42.
      if (FAILED(number.ChangeType(VT_I4, &id)))
        return Global::MakeError(E_INVALIDARG, u"An extension answered a code that is no number.", GetObjectCLSID(),
                                 GUID_NULL);
      code = number.lVal;
      answered = true;
      return S_OK;
    }
    // Only logged: the id is dropped, and the next handler still receives the original value.
    if (flow == kExtensionFlowChangedAndContinue) {
      BSTR name = nullptr;
      if (FAILED(handler->GetName(&name))) name = nullptr;
      const CBstr nameText(name, false);
      CLogRecord::LogExtensionFlowEvent(nameText, kExtensionFlowChangedAndContinue, u"PRE", kHandlersMethod);
    }
  }
  return S_OK;
}

HRESULT CCustomizationFields::ValueToCode(BSTR ReferenceTable, BSTR NameColumn, VARIANT Value, LONG* Code) {
  return KxMethod(this, "ValueToCode", [&]() -> HRESULT {
    if (!Code) return E_POINTER;
    bool answered = false;
    // Kept in a local so that the caller's variable is written only on success.
    LONG code = 0;
    HRESULT hr = CallHandlersForValueToCode(ReferenceTable, NameColumn, Value, answered, code);
    if (FAILED(hr)) return hr;
    if (!answered) {
      // The loaded values are texts: only a text can equal one of them.
      std::shared_ptr<const CByCodeValues> values = Current()->byCode;
      // The type test must come first, because bstrVal may be read only from a VT_BSTR. A numeric
      // value that no handler answered therefore fails here, while a null string is looked up as
      // an empty text.
      if (Value.vt != VT_BSTR ||
          !values->ValueToCode(ReferenceTable ? static_cast<const WCHAR*>(ReferenceTable) : u"",
                               NameColumn ? static_cast<const WCHAR*>(NameColumn) : u"",
                               Value.bstrVal ? static_cast<const WCHAR*>(Value.bstrVal) : u"", code))
        return Global::MakeError(E_FAIL, u"The value has no code.", GetObjectCLSID(), GUID_NULL);
    }
    *Code = code;
    return S_OK;
  });
}
