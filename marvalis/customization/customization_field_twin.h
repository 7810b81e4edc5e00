// The step twin of a customization field (customization_field.h): the member template the
// field's setters share, included only by the field's own sources.
#pragma once

#include "customization/customization_field.h"

// The twin's table and column of a column, or false when the column has none: "ST<rest>" has
// DESSTEPS."DS<rest>", "DS<rest>" has STEP."ST<rest>" (the prefix in any letter case).
bool StepTwinOf(const CBstr& column, CBstr& twinTable, CBstr& twinColumn);

template <class Put>
HRESULT CCustomizationField::OnTwin(Put&& put) {
  CBstr column;
  {
    ValuesGuard guard(*lock_);
    column = state_.columnName;
  }
  CBstr table, twinColumn;
  if (!StepTwinOf(column, table, twinColumn)) return S_OK;
  CComPtr<ICustomizationFields> fields;
  HRESULT hr = FieldsSection(fields);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL exists = VARIANT_FALSE;
  BSTR tableText = const_cast<BSTR>(table.GetString());
  BSTR columnText = const_cast<BSTR>(twinColumn.GetString());
  hr = fields->get_FieldExists(tableText, columnText, &exists);
  if (FAILED(hr)) return hr;
  if (exists == VARIANT_FALSE) return S_OK;
  CComPtr<IDispatch> found;
  hr = fields->get_Field(tableText, columnText, &found);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationField2> twin;
  if (!found || FAILED(found.QueryInterface(&twin)) || !twin) return E_NOINTERFACE;
  return put(twin.p);
}
