/*
 * Reaches into a project's customization for the field reads. Root is the entry point: it gets the
 * customization from the project data, and the pointer it returns is what the other two functions
 * take. ByCodeValues goes on from there to the Fields section, and TableUserLabel asks the table
 * metadata through a shared query helper. Each step asks for an interface and turns a success with
 * a null pointer into a failure, so callers of the first two may use the pointer after S_OK.
 */
#include "metadata/field_customization.h"

#include "connection/project_data.h"
#include "kx/com/combstr.h"
#include "metadata_tables.h"
#include "runtime/containers/list_items.h"
#include "runtime/errors/make_error.h"
#include "KxAPIOLELib_fwd.h"

namespace FieldCustomization {

namespace {

// The first table whose property has the wanted value: its name and its label.
HRESULT FirstTableWith(ICustomization* customization, const WCHAR* property, const CBstr& wanted, CBstr& name,
                       CBstr& label) {
  // Both texts are emptied first and set together only at the very end, so a failure on the way
  // never leaves a name without its label or values of an earlier call.
  name.Empty();
  label.Empty();
  if (!customization) return E_POINTER;
  CComPtr<ICustomizationSupportedEntitiesInternal> tables;
  HRESULT hr = customization->QueryInterface(KxIidOf<ICustomizationSupportedEntitiesInternal>(),
                                             reinterpret_cast<void**>(&tables));
  if (FAILED(hr) || !tables) return E_NOINTERFACE;
  CComBSTR propertyName(property);
  // A CBstr without a buffer is searched for as an empty text, not as a null BSTR.
  CComBSTR wantedValue(wanted.GetString() ? wanted.GetString() : u"");
  VARIANT found;
  VariantInit(&found);
  hr = tables->GetTablesByProperty(propertyName, wantedValue, &found);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  // The list takes its own reference before VariantClear releases the one in the variant; the
  // other way round the pointer could already be gone.
  if (found.vt == VT_DISPATCH && found.pdispVal)
    found.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list));
  VariantClear(&found);
  if (!list) return E_FAIL;
  LONG count = 0;
  hr = list->get_Count(&count);
  // No matching table is not an error: the success code is returned with both texts still empty.
  if (FAILED(hr) || count < 1) return hr;
  VARIANT item;
  VariantInit(&item);
  // The list counts from 1, so this is the first match; further matches are ignored.
  hr = list->get_Item(1, &item);
  if (FAILED(hr)) return hr;
  CComPtr<ITableProperties> properties;
  if (item.vt == VT_DISPATCH && item.pdispVal)
    item.pdispVal->QueryInterface(KxIidOf<ITableProperties>(), reinterpret_cast<void**>(&properties));
  VariantClear(&item);
  if (!properties) return E_FAIL;
  CComBSTR nameText, labelText;
  hr = properties->get_Name(&nameText);
  if (FAILED(hr)) return hr;
  hr = properties->get_UserLabel(&labelText);
  if (FAILED(hr)) return hr;
  name = CBstr(static_cast<const WCHAR*>(nameText));
  label = CBstr(static_cast<const WCHAR*>(labelText));
  return S_OK;
}

}  // namespace

// Any pointer held from before is released first, so a failure leaves the output null and no
// reference is overwritten.
HRESULT Root(const ProjectDataRef& project, const CRemApiLinkXPtr& link, CComPtr<ICustomization>& customization) {
  customization.Release();
  if (project.IsNull()) return Global::MakeKxError(KxOLE_INTERNAL, GUID_NULL, GUID_NULL);
  CComPtr<IProjectCustomization> root;
  HRESULT hr = project->GetCustomization(link, &root);
  if (FAILED(hr)) return hr;
  if (!root) return E_POINTER;
  CComPtr<IDispatch> dispatch;
  hr = root->GetDispatch(&dispatch);
  if (FAILED(hr)) return hr;
  if (!dispatch) return E_POINTER;
  hr = dispatch->QueryInterface(KxIidOf<ICustomization>(), reinterpret_cast<void**>(&customization));
  if (FAILED(hr)) return hr;
  return customization ? S_OK : E_NOINTERFACE;
}

HRESULT ByCodeValues(ICustomization* customization, CComPtr<IByCodeCustomization>& values) {
  values.Release();
  if (!customization) return E_POINTER;
  CComPtr<ICustomizationFields> fields;
  HRESULT hr = customization->get_Fields(&fields);
  if (FAILED(hr)) return hr;
  if (!fields) return E_FAIL;
  // Every failure to get this interface is reported as E_FAIL, whatever code QueryInterface gave.
  if (FAILED(fields->QueryInterface(KxIidOf<IByCodeCustomization>(), reinterpret_cast<void**>(&values))) || !values)
    return E_FAIL;
  return S_OK;
}

HRESULT TableUserLabel(ICustomization* customization, const CBstr& table, CBstr& label) {
  CBstr name;
  // The name found is dropped, since the caller already knows it. An unknown table gives S_OK with
  // an empty label, so test the text as well as the result.
  return FirstTableWith(customization, u"TB_TABLE_NAME", table, name, label);
}

}  // namespace FieldCustomization
