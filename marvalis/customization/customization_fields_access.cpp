#include "customization/customization_fields_access.h"

#include "customization/project_customization.h"
#include "customization_fields.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "framework_seams.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"

namespace {

_variant_t Text(const CBstr& text) { return _variant_t(text.GetString() ? text.GetString() : u""); }

CComPtr<IDispatch> DispatchOf(const _variant_t& value) {
  CComPtr<IDispatch> object;
  if ((value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal) {
    value.punkVal->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&object));
  }
  if (!object) _com_issue_error(E_FAIL);
  return object;
}

bool IsTrue(const _variant_t& value) {
  _variant_t flag;
  if (FAILED(VariantChangeType(&flag, &value, 0, VT_BOOL))) _com_issue_error(E_FAIL);
  return flag.boolVal != VARIANT_FALSE;
}

}  // namespace

namespace Global {

bool FindCustomizationFields(const CBstr& projectKey, CComPtr<IDispatch>& fields) {
  fields = nullptr;
  CComPtr<ICustomization> customization;
  if (FAILED(CustomizationOfProject(projectKey, customization)) || !customization) return false;
  ICustomizationFields* section = nullptr;
  if (FAILED(customization->get_Fields(&section)) || !section) return false;
  // The fields section is a dual interface: its IDispatch answers the members by name.
  const HRESULT hr = section->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&fields));
  section->Release();
  return SUCCEEDED(hr) && fields;
}

CComPtr<IDispatch> CustomizationField(IDispatch* fields, const CBstr& table, const CBstr& column) {
  return DispatchOf(KxDispatchCall(fields, u"Field", DISPATCH_PROPERTYGET, {Text(table), Text(column)}));
}

CComPtr<IList> CustomizationTableFields(IDispatch* fields, const CBstr& table) {
  CComPtr<IDispatch> object = DispatchOf(KxDispatchCall(fields, u"Fields", DISPATCH_PROPERTYGET, {Text(table)}));
  CComPtr<IList> list;
  if (FAILED(object->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list))) || !list) {
    _com_issue_error(E_FAIL);
  }
  return list;
}

bool CustomizationFieldExists(IDispatch* fields, const CBstr& table, const CBstr& column) {
  return IsTrue(KxDispatchCall(fields, u"FieldExists", DISPATCH_PROPERTYGET, {Text(table), Text(column)}));
}

CBstr CustomizationFieldsStamp(IDispatch* fields) {
  _variant_t stamp = KxDispatchCall(fields, u"GetFieldsDigestPublic", DISPATCH_METHOD);
  if (stamp.vt != VT_BSTR) _com_issue_error(E_FAIL);
  return CBstr(stamp.bstrVal ? stamp.bstrVal : u"");
}

CBstr CustomizationFieldText(IDispatch* field, const WCHAR* name) {
  _variant_t text = KxDispatchCall(field, name, DISPATCH_PROPERTYGET);
  if (text.vt != VT_BSTR) _com_issue_error(E_FAIL);
  return CBstr(text.bstrVal ? text.bstrVal : u"");
}

bool CustomizationFieldFlag(IDispatch* field, const WCHAR* name) {
  return IsTrue(KxDispatchCall(field, name, DISPATCH_PROPERTYGET));
}

}  // namespace Global
