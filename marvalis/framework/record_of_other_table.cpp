/*
 * Compares names without regard to case; a TABLE_NAME without a value counts as empty text, not as
 * absent.
 */
#include "framework/record_of_other_table.h"

#include "framework/kx_base_field.h"
#include "runtime/records/cfrec.h"

bool IsRecordOfOtherTable(const CFRec& record, const CKxBaseField& entity) {
  if (!record.IsAttribute(u"TABLE_NAME")) return false;
  const WCHAR* table = record.GetValue(u"TABLE_NAME");
  return entity.TableName().CompareNoCase(table ? table : u"") != 0;
}
