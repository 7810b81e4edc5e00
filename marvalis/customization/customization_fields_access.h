// How the types section and its objects reach the customization fields and a customization field:
// by member name through late binding, so that they depend only on the names the fields section
// publishes (Field, Fields, FieldExists, GetFieldsDigestPublic; TableName, ColumnName, IsSystem,
// IsActive, IsCrossSubtype). Every function throws _com_error with the callee's error; the callers
// run them inside their method or section boundary. Thread-free: nothing is kept.
#pragma once

#include "kx/com/comptr.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

struct IList;

namespace Global {

// The customization fields of the project's root (by its project key). False when the project has
// no root or the root cannot hand out its fields (the fields section is not there): the caller
// then treats the project as having no customization fields.
bool FindCustomizationFields(const CBstr& projectKey, CComPtr<IDispatch>& fields);

// The customization field of a table's column (Field(table, column)).
CComPtr<IDispatch> CustomizationField(IDispatch* fields, const CBstr& table, const CBstr& column);
// A new list of a table's customization fields (Fields(table)).
CComPtr<IList> CustomizationTableFields(IDispatch* fields, const CBstr& table);
bool CustomizationFieldExists(IDispatch* fields, const CBstr& table, const CBstr& column);
// The text the fields hand out to tell their state (GetFieldsDigestPublic).
CBstr CustomizationFieldsStamp(IDispatch* fields);

// A text property (TableName, ColumnName) or a flag (IsSystem, IsActive, IsCrossSubtype) of a
// customization field.
CBstr CustomizationFieldText(IDispatch* field, const WCHAR* name);
bool CustomizationFieldFlag(IDispatch* field, const WCHAR* name);

}  // namespace Global
