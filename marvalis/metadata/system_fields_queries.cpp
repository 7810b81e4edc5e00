// CSystemFields: the small questions the value checks and conversions ask about a definition
// (multiple values, the referenced table, the subtype column).
#include "metadata/object_type_manager.h"
#include "metadata/system_fields.h"

namespace {

bool IsYes(const CBstr& flag) { return lstrcmpiW(flag, u"Y") == 0; }

}  // namespace

bool CSystemFields::IsMultiValueField(const CBstr& field) {
  return IsYes(GetFieldProperty(field, u"SF_IS_MULTIVALUE"));
}

// The output is overwritten in either case, and is empty when the answer is false.
bool CSystemFields::GetReferenceTable(const CBstr& field, CBstr& table) {
  table = GetFieldProperty(field, u"SF_REFERENCE_TABLE");
  return !table.IsEmpty();
}

// True only when the table and both columns are given. On false the outputs still hold whatever
// was found, so they must not be read as a complete reference.
bool CSystemFields::GetReferenceInfo(const CBstr& field, CBstr& table, CBstr& idColumn, CBstr& nameColumn) {
  table = GetFieldProperty(field, u"SF_REFERENCE_TABLE");
  idColumn = GetFieldProperty(field, u"SF_REFERENCE_ID_COLUMN");
  nameColumn = GetFieldProperty(field, u"SF_REFERENCE_NAME_COLUMN");
  return !table.IsEmpty() && !idColumn.IsEmpty() && !nameColumn.IsEmpty();
}

// Compares the field with the subtype column of its own object type, ignoring case. A field
// without an object type, or whose type names no subtype column, gives false.
bool CSystemFields::IsSubtypeField(const CBstr& field) {
  if (field.IsEmpty()) return false;
  const CObjectTypeInfo* type = GetFieldObjectType(field);
  return type && !type->subtypeFieldName_.IsEmpty() && lstrcmpiW(type->subtypeFieldName_, field) == 0;
}
