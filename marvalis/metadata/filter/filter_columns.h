// What the filter text reader and the condition checker ask about columns: a few system-field
// properties, the data type, the standard value conversion, the user groups and the entity types.
// In production the project's system fields answer (system_fields_filter_columns.h); the fuzz
// targets and the pure-text tests answer from a fixed table.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class IFilterColumns {
 public:
  virtual ~IFilterColumns() = default;
  // The column's system-field property (SF_TABLE_NAME, SF_USER_LABEL, SF_IS_CANFILTER, SF_IS_SYSTEM,
  // SF_REFERENCE_TABLE, SF_EDIT_STYLE); empty for an unknown column or property.
  virtual CBstr Property(const CBstr& column, const WCHAR* property) = 0;
  // A KxAPI_DATATYPES value, or the failure with its error information.
  virtual HRESULT DataType(const CBstr& column, LONG& dataType) = 0;
  // The field value check of a condition value: the logical value comes back in value. A refusal
  // is answered with its error information.
  virtual HRESULT ConvertValue(const CBstr& column, CBstr& value) = 0;
  // The stored name of the user group `name`, or the customization's failure.
  virtual HRESULT UserGroupName(const CBstr& name, CBstr& storedName) = 0;
  // True when the table is a registered entity type.
  virtual bool IsEntityTable(const CBstr& table) = 0;
};
