/*
 * Turns calls on the fields section and on single fields into plain return values, and failed
 * calls into thrown _com_error exceptions. A caller first gets the fields object of a project
 * through FindCustomizationFields, then passes it to the lookups by table and column, and passes
 * the field objects it gets to the readers of single properties. Only that first step reports
 * failure as false. Nothing is stored between calls, so the smart pointers returned to the caller
 * carry the lifetime of the objects.
 */
#include "customization/customization_fields_access.h"

#include "customization/project_customization.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "runtime/strings/bstr_text.h"

namespace {

// Raises a failed call with the callee's error information.
template <class I>
void Check(HRESULT hr, I* callee) {
  // The interface id must be that of the interface called, because the error information is
  // fetched only if the callee supports it for that id.
  if (FAILED(hr)) _com_issue_errorex(hr, callee, KxIidOf<I>());
}

// The interface of an object handed out as IDispatch; E_NOINTERFACE when it has none.
template <class I>
CComPtr<I> As(IUnknown* object) {
  CComPtr<I> typed;
  if (!object || FAILED(object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&typed))) || !typed) {
    _com_issue_error(E_NOINTERFACE);
  }
  return typed;
}

// The pointer is borrowed from the text, so it is valid only while the text lives. A null string
// is passed as an empty one.
BSTR In(const CBstr& text) { return const_cast<BSTR>(text.GetString() ? text.GetString() : u""); }

template <class I>
bool Flag(IDispatch* field, HRESULT (I::*get)(VARIANT_BOOL*)) {
  // The member pointer decides which interface is asked for.
  CComPtr<I> typed = As<I>(field);
  VARIANT_BOOL value = VARIANT_FALSE;
  Check(((*typed).*get)(&value), typed.p);
  return value != VARIANT_FALSE;
}

}  // namespace

namespace Global {

bool FindCustomizationFields(const CBstr& projectKey, CComPtr<ICustomizationFields>& fields) {
  fields = nullptr;
  CComPtr<ICustomization> customization;
  if (FAILED(CustomizationOfProject(projectKey, customization)) || !customization) return false;
  return SUCCEEDED(customization->get_Fields(&fields)) && fields;
}

CComPtr<IDispatch> CustomizationField(ICustomizationFields* fields, const CBstr& table, const CBstr& column) {
  CComPtr<IDispatch> field;
  Check(fields->get_Field(In(table), In(column), &field), fields);
  // Success without an object is turned into an error, so callers never get a null field.
  if (!field) _com_issue_error(E_FAIL);
  return field;
}

CComPtr<IList> CustomizationTableFields(ICustomizationFields* fields, const CBstr& table) {
  CComPtr<IList> list;
  Check(fields->get_Fields(In(table), &list), fields);
  if (!list) _com_issue_error(E_FAIL);
  return list;
}

bool CustomizationFieldExists(ICustomizationFields* fields, const CBstr& table, const CBstr& column) {
  VARIANT_BOOL exists = VARIANT_FALSE;
  Check(fields->get_FieldExists(In(table), In(column), &exists), fields);
  return exists != VARIANT_FALSE;
}

CBstr CustomizationFieldsStamp(ICustomizationFields* fields) {
  CComPtr<ICustomizationFields2> stamped = As<ICustomizationFields2>(fields);
  CComBSTR stamp;
  Check(stamped->GetFieldsDigestPublic(&stamp), stamped.p);
  return KxBstrText(stamp);
}

CBstr CustomizationFieldColumnName(IDispatch* field) {
  CComPtr<ICustomizationField> typed = As<ICustomizationField>(field);
  CComBSTR name;
  Check(typed->get_ColumnName(&name), typed.p);
  return KxBstrText(name);
}

bool CustomizationFieldIsSystem(IDispatch* field) { return Flag(field, &ICustomizationField::get_IsSystem); }

bool CustomizationFieldIsActive(IDispatch* field) { return Flag(field, &ICustomizationField::get_IsActive); }

bool CustomizationFieldIsCrossSubtype(IDispatch* field) {
  return Flag(field, &ICustomizationField4::get_IsCrossSubtype);
}

}  // namespace Global
