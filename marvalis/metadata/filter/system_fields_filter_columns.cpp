/*
 * Answers what a filter asks about columns, mostly by passing the question on to the CSystemFields
 * given at construction. Without fields, Property answers an empty text, while the HRESULT members
 * answer E_POINTER. IsEntityTable asks the process-wide object type manager instead and so works
 * without fields. UserGroupName uses the fields only to reach the project's customization.
 */
#include "metadata/filter/system_fields_filter_columns.h"

#include "KxAPIOLELib_fwd.h"
#include "kx/com/combstr.h"
#include "metadata/field_customization.h"
#include "metadata/object_type_manager.h"
#include "customization_sections.h"
#include "metadata/system_fields.h"

CSystemFieldsFilterColumns::CSystemFieldsFilterColumns(CSystemFields* fields, const CRemApiLinkXPtr& link)
    : fields_(fields), link_(link) {}

CSystemFieldsFilterColumns::~CSystemFieldsFilterColumns() = default;

CBstr CSystemFieldsFilterColumns::Property(const CBstr& column, const WCHAR* property) {
  if (column.IsEmpty() || !fields_) return CBstr();
  return fields_->GetFieldProperty(column, CBstr(property));
}

HRESULT CSystemFieldsFilterColumns::DataType(const CBstr& column, LONG& dataType) {
  if (!fields_) return E_POINTER;
  return fields_->GetFieldDataType(column, &dataType);
}

HRESULT CSystemFieldsFilterColumns::ConvertValue(const CBstr& column, CBstr& value) {
  if (!fields_) return E_POINTER;
  _variant_t given(value.GetString());
  // CheckFieldValue gets this copy to rewrite, so a refused value leaves the caller's text as it
  // was.
  CBstr text(value);
  const HRESULT hr = fields_->CheckFieldValue(errors_, column, given, text, false, -1, link_, false);
  if (FAILED(hr)) return hr;
  value = text;
  return S_OK;
}

// Walks from the customization root to its users groups and the group called name, then answers
// that group's own name. storedName is written only at the end.
HRESULT CSystemFieldsFilterColumns::UserGroupName(const CBstr& name, CBstr& storedName) {
  if (!fields_) return E_POINTER;
  CComPtr<ICustomization> customization;
  HRESULT hr = FieldCustomization::Root(fields_->ProjectData(), link_, customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationUsersGroups> groups;
  hr = customization->get_UsersGroups(&groups);
  if (FAILED(hr)) return hr;
  // A success code without an object counts as a failure, or the next call would go through a null
  // pointer.
  if (!groups) return E_FAIL;
  CComPtr<ICustomizationUsersGroup> group;
  hr = groups->get_Group(_variant_t(name.GetString()), &group);
  if (FAILED(hr)) return hr;
  if (!group) return E_FAIL;
  CComBSTR stored;
  hr = group->get_Name(&stored);
  if (FAILED(hr)) return hr;
  storedName = CBstr(static_cast<const WCHAR*>(stored));
  return S_OK;
}

bool CSystemFieldsFilterColumns::IsEntityTable(const CBstr& table) {
  return !table.IsEmpty() && Global::GetObjectTypeManager().FindByTableName(table.GetString()) != nullptr;
}
