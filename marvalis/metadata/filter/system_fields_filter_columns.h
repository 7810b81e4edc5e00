// The project's system fields answering the filter's questions about columns: properties and data
// types from the definitions, the value check CSystemFields::CheckFieldValue (check-users and
// strict clear, the field's own root), the user groups from the project's customization and the
// entity types from the object-type registry.
#pragma once

#include "connection/server_link.h"
#include "kx/com/comptr.h"
#include "metadata/filter/filter_columns.h"
#include "runtime/containers/lockable.h"

class CSystemFields;

class CSystemFieldsFilterColumns final : public IFilterColumns {
 public:
  CSystemFieldsFilterColumns(CSystemFields* fields, const CRemApiLinkXPtr& link);
  ~CSystemFieldsFilterColumns() override;

  CBstr Property(const CBstr& column, const WCHAR* property) override;
  HRESULT DataType(const CBstr& column, LONG& dataType) override;
  HRESULT ConvertValue(const CBstr& column, CBstr& value) override;
  // The customization is made and loaded on first use.
  HRESULT UserGroupName(const CBstr& name, CBstr& storedName) override;
  bool IsEntityTable(const CBstr& table) override;

 private:
  CComPtr<CSystemFields> fields_;
  CRemApiLinkXPtr link_;
  CBase errors_;  // the source of the value check's error information
};
