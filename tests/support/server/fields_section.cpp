/*
 * Composes customization records as nested field-record text. FieldRow prepares one row of named
 * values, and FieldsSectionText lays such rows out in one column order, which also numbers the
 * column record, so positions and values agree. Each row is written as a record of its own, and
 * the joined text then becomes the DATA value of the outer record. ByCodeAnswerRecord stands apart
 * and writes a single flat record.
 */
#include "support/server/fields_section.h"

#include "support/server/http_head.h"

namespace kxtest {

// The list is built on the first call and shared afterwards, so the reference stays valid until
// the program ends. Reordering it changes both the numbers in the column record and the layout of
// the rows.
const std::vector<std::string>& FieldsSectionColumns() {
  static const std::vector<std::string> columns = {
      "SF_COLUMN_NAME",         "SF_TABLE_NAME",           "SF_COLUMN_TYPE",          "SF_EDIT_MASK",
      "SF_EDIT_STYLE",          "SF_FIELD_SIZE",           "SF_IS_ACTIVE",            "SF_IS_TO_SUM",
      "SF_IS_BY_CODE",          "SF_REFERENCE_TABLE",      "SF_REFERENCE_NAME_COLUMN", "SF_REFERENCE_ID_COLUMN",
      "SF_IS_CANFILTER",        "SF_IS_CUSTOMIZABLE",      "SF_IS_EDIT",              "SF_IS_HISTORY",
      "SF_IS_KEEP_VALUE",       "SF_IS_KEY",               "SF_IS_MAIL",              "SF_IS_REQUIRED",
      "SF_IS_SYSTEM",           "SF_IS_VERIFY",            "SF_IS_SEARCHABLE",        "SF_KEY_ORDER",
      "SF_ROOT_ID",             "SF_USER_COLUMN_TYPE",     "SF_USER_LABEL",           "SF_GRANT_MODIFY",
      "SF_OWNER_SENSIBLE",      "SF_IS_VISIBLE_IN_NEW_BUG", "SF_IS_TRANSITION_LOGIC", "SF_IS_VISIBLE_FOR_GROUPS",
      "SF_IS_UNDER_VCS",        "SF_CAN_GROUP",            "SF_IS_VIRTUAL",           "SF_IS_MULTIVALUE",
      "IS_TEMPLATE",            "SF_IS_CROSS_SUBTYPE",     "SF_IS_SUPPORTS_HISTORY",  "SF_IS_SUPPORTS_REQUIRED",
      "SF_OUT_SANITIZATION",    "SF_SUPPORTS_DATAHIDING",
  };
  return columns;
}

std::string FieldsSectionText(const std::string& digest, const std::vector<FieldsRow>& rows,
                              const std::vector<std::string>& columns) {
  const std::vector<std::string>& order = columns.empty() ? FieldsSectionColumns() : columns;
  FieldItems columnRecord;
  // With columns A and B the record holds A: "1" and B: "2"; positions start at 1, hence the i +
  // 1.
  for (size_t i = 0; i < order.size(); ++i) columnRecord.emplace_back(order[i], std::to_string(i + 1));
  std::string data = WriteFieldRecord(columnRecord);
  for (const FieldsRow& row : rows) {
    FieldItems items;
    // Walking the columns instead of the row's own items fixes the layout: a column the row does
    // not name still gets an empty value and keeps its place, and a name outside the order is left
    // out. If a row names a column twice, the last value wins.
    for (const std::string& column : order) {
      std::string value;
      for (const auto& [name, given] : row) {
        if (EqualsNoCase(name, column)) value = given;
      }
      items.emplace_back(column, value);
    }
    data += WriteFieldRecord(items);
  }
  // With the default columns DATA is far longer than 16 units, so it goes out counted and the
  // quotes of the inner records need no second escaping.
  return WriteFieldRecord({{"DIGEST", digest}, {"DATA", data}});
}

FieldsRow FieldRow(const std::string& table, const std::string& column, const std::string& label,
                   const std::string& columnType, bool active, bool system, const FieldItems& more) {
  // The column type fills both type columns. The size is "-1" for exactly "memo", in lower case,
  // and "40" for other types.
  FieldsRow row = {{"SF_TABLE_NAME", table},
                   {"SF_COLUMN_NAME", column},
                   {"SF_USER_LABEL", label},
                   {"SF_COLUMN_TYPE", columnType},
                   {"SF_USER_COLUMN_TYPE", columnType},
                   {"SF_IS_ACTIVE", active ? "Y" : "N"},
                   {"SF_IS_SYSTEM", system ? "Y" : "N"},
                   {"SF_FIELD_SIZE", columnType == "memo" ? "-1" : "40"},
                   {"SF_IS_EDIT", "Y"},
                   {"SF_IS_CUSTOMIZABLE", "Y"},
                   {"SF_GRANT_MODIFY", "0"},
                   {"SF_OWNER_SENSIBLE", "0"},
                   {"SF_IS_VISIBLE_IN_NEW_BUG", "0"},
                   {"SF_IS_VISIBLE_FOR_GROUPS", "0"}};
  // Items in `more` override the defaults whatever their letter case: sf_field_size with "255"
  // changes the existing SF_FIELD_SIZE and keeps that spelling of the name. A name not yet in the
  // row is added at the end, and a later item in `more` can replace an earlier one.
  for (const auto& item : more) {
    bool replaced = false;
    for (auto& existing : row) {
      if (EqualsNoCase(existing.first, item.first)) {
        existing.second = item.second;
        replaced = true;
      }
    }
    if (!replaced) row.push_back(item);
  }
  return row;
}

// Table T, name column N and the entry 3, Open give T: "N" followed by 3: "Open". Entries keep
// their given order, and repeated codes are not merged.
std::string ByCodeAnswerRecord(const std::string& table, const std::string& nameColumn,
                               const std::vector<std::pair<int, std::string>>& entries) {
  FieldItems items = {{table, nameColumn}};
  for (const auto& [code, value] : entries) items.emplace_back(std::to_string(code), value);
  return WriteFieldRecord(items);
}

}  // namespace kxtest
