// Section texts of the types section for tests: DIGEST and a DATA record with one item per
// entity, "REQ" holding one record per requirement type and any other entity {DEFAULT_SUBTYPE}
// followed by one record per subtype; typed fields as a column record and rows by position.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/cfrec_items.h"

namespace typestest {

using kx::test::RecordItems;
using kx::test::WriteWithCFRec;

// A typed-field table: the column record, then each row's values in column order (item names of
// the rows differ from the columns, so that only the positions can be read).
inline std::u16string FieldTable(const std::vector<std::u16string>& columns,
                                 const std::vector<std::vector<std::u16string>>& rows) {
  RecordItems header;
  for (const auto& column : columns) header.emplace_back(column, u"");
  std::u16string text = WriteWithCFRec(header);
  for (const auto& row : rows) {
    RecordItems items;
    for (size_t i = 0; i < row.size(); ++i) items.emplace_back(u"V" + std::u16string(1, u'A' + i), row[i]);
    text += WriteWithCFRec(items);
  }
  return text;
}

// Requirement typed fields: {RTF_ID, RTF_TYPE_ID, RTF_SF_TABLE_NAME, RTF_SF_COLUMN_NAME, RTF_IS_REQUIRED}.
inline std::u16string RequirementFields(const std::vector<std::vector<std::u16string>>& rows) {
  return FieldTable({u"RTF_SF_COLUMN_NAME", u"RTF_ID", u"RTF_TYPE_ID", u"RTF_SF_TABLE_NAME", u"RTF_IS_REQUIRED"},
                    rows);
}

// Subtype typed fields: {column, subtype id, table}.
inline std::u16string SubtypeFields(const std::vector<std::vector<std::u16string>>& rows) {
  return FieldTable({u"ESTF_SF_COLUMN_NAME", u"ESTF_SUBTYPE_ID", u"ESTF_ENTITY_TABLE_NAME"}, rows);
}

// One requirement type's record.
inline std::u16string TypeRecord(const std::u16string& id, const std::u16string& name,
                                      const std::u16string& coverage = u"N", const std::u16string& fields = u"",
                                      const std::u16string& icon = u"", const std::u16string& riskAnalysis = u"1") {
  return WriteWithCFRec({{u"TPR_TYPE_ID", id},
                         {u"TPR_NAME", name},
                         {u"TPR_EDITING_CONTROL", u""},
                         {u"TPR_PREFIX", u"R" + id},
                         {u"TPR_HAS_DIRECT_COVERAGE", coverage},
                         {u"TPR_RISK_ANALYSIS_TYPE", riskAnalysis},
                         {u"TPR_RICH_TEXT_TEMPLATE", u""},
                         {u"TPR_ICON_STREAM2", icon},
                         {u"VALID_PARENT_TYPES", u"0,1,"},
                         {u"VALID_CHILD_TYPES", u""},
                         {u"IS_TEMPLATE", u"N"},
                         {u"TypedFields", fields}});
}

// One subtype's record.
inline std::u16string SubtypeRecord(const std::u16string& id, const std::u16string& name, const std::u16string& fields = u"",
                              const std::u16string& attributes = u"") {
  return WriteWithCFRec({{u"EST_ID", id}, {u"EST_NAME", name}, {u"SUBTYPEATTRIBUTES", attributes}, {u"TypedFields", fields}});
}

inline std::u16string Entity(const std::u16string& defaultSubtype, const std::vector<std::u16string>& subtypes) {
  std::u16string text = WriteWithCFRec({{u"DEFAULT_SUBTYPE", defaultSubtype}});
  for (const auto& subtype : subtypes) text += subtype;
  return text;
}

inline std::u16string TypesText(const std::u16string& digest, const RecordItems& entities) {
  return WriteWithCFRec({{u"DIGEST", digest}, {u"DATA", WriteWithCFRec(entities)}});
}

}  // namespace typestest
