// How the types section and its objects reach the customization fields and a customization field:
// through the fields section's published interfaces (ICustomizationFields, ICustomizationFields2;
// ICustomizationField, ICustomizationField4), so that they depend on no class of the fields
// section. Every function throws _com_error with the callee's error and its error information;
// the callers run them inside their method or section boundary. Thread-free: nothing is kept.
#pragma once

#include "customization_fields.h"
#include "kx/com/comptr.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

struct IList;

namespace Global {

// The customization fields of the project's root (by its project key). False when the project has
// no root or the root cannot hand out its fields (the fields section is not there): the caller
// then treats the project as having no customization fields.
bool FindCustomizationFields(const CBstr& projectKey, CComPtr<ICustomizationFields>& fields);

// The customization field of a table's column (Field(table, column)).
CComPtr<IDispatch> CustomizationField(ICustomizationFields* fields, const CBstr& table, const CBstr& column);
// A new list of a table's customization fields (Fields(table)).
CComPtr<IList> CustomizationTableFields(ICustomizationFields* fields, const CBstr& table);
bool CustomizationFieldExists(ICustomizationFields* fields, const CBstr& table, const CBstr& column);
// The text the fields hand out to tell their state (GetFieldsDigestPublic of ICustomizationFields2).
CBstr CustomizationFieldsStamp(ICustomizationFields* fields);

// Members of a customization field handed out as IDispatch (a field of the list or Field):
// ColumnName, IsSystem and IsActive of ICustomizationField, IsCrossSubtype of ICustomizationField4.
// E_NOINTERFACE is raised for an object that is no such field.
CBstr CustomizationFieldColumnName(IDispatch* field);
bool CustomizationFieldIsSystem(IDispatch* field);
bool CustomizationFieldIsActive(IDispatch* field);
bool CustomizationFieldIsCrossSubtype(IDispatch* field);

}  // namespace Global
