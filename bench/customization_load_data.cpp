/*
 * Builds the benchmark's answer texts from a CustomizationShape alone, so equal shapes give equal
 * texts. A field's type, flags and references follow from its table and field indexes by
 * remainders, and a list's ids from its index. The rows and FieldNames share TableName and
 * ColumnName, which keeps the names looked up later equal to those in the section. Records nest as
 * text: an inner record is written first and becomes an item's value in the outer one.
 */
#include "customization_load_data.h"

#include <algorithm>
#include <cstdio>

#include "kx/codepage.h"
#include "support/server/field_record.h"
#include "support/server/fields_section.h"

namespace custbench {

namespace {

constexpr int kCodesPerReference = 20;
constexpr int kFirstListId = 1000;

std::string TableName(int table) {
  char name[24];
  std::snprintf(name, sizeof name, "TABLE_%02d", table + 1);
  return name;
}

// Indexes count from 0 and names from 1: table 0, field 6 gives TB01_FIELD_007. The widths are
// minimums, so a larger number lengthens the name.
std::string ColumnName(int table, int field) {
  char name[32];
  std::snprintf(name, sizeof name, "TB%02d_FIELD_%03d", table + 1, field + 1);
  return name;
}

// Gives each list its own run of itemsPerList ids, the root first: with 1,000 items, list 0 takes
// 1000 to 1999 and list 1 starts at 2000. Rows and nodes both take the root id from here, so they
// agree.
int ListRoot(int list, const CustomizationShape& shape) { return kFirstListId + list * shape.itemsPerList; }

kxtest::FieldsRow Row(int table, int field, const CustomizationShape& shape) {
  static const char* const kTypes[] = {"char", "number", "char", "date", "memo", "char"};
  const std::string type = kTypes[field % 6];
  const bool system = field % 4 != 0;
  kxtest::FieldItems more = {
      {"SF_IS_HISTORY", field % 2 ? "Y" : "N"},
      {"SF_IS_CANFILTER", "Y"},
      {"SF_IS_REQUIRED", field % 7 == 0 ? "Y" : "N"},
      {"SF_IS_SEARCHABLE", type == "memo" ? "Y" : "N"},
      {"SF_KEY_ORDER", std::to_string(field)},
      {"SF_GRANT_MODIFY", "1F"},
      {"SF_IS_VISIBLE_FOR_GROUPS", "FF"},
      {"SF_CAN_GROUP", type == "char" ? "Y" : "N"},
      {"SF_IS_SUPPORTS_HISTORY", "Y"},
      {"SF_IS_SUPPORTS_REQUIRED", "Y"},
      {"SF_OUT_SANITIZATION", type == "char" || type == "memo" ? "text" : ""},
  };
  // Both conditions hold only where field % 6 is 0, which is 25 of 150 fields. With the default
  // shape, table 1, field 6 takes list (150 + 6) % 50 = 6, whose root id is 7000.
  if (type == "char" && field % 3 == 0) {  // a list field
    const int list = (table * shape.fieldsPerTable + field) % shape.lists;
    more.push_back({"SF_ROOT_ID", std::to_string(ListRoot(list, shape))});
    more.push_back({"SF_EDIT_STYLE", "ListCombo"});
  } else if (type == "number" && field % 5 == 1) {  // a by-code field
    // Only fields with field % 30 equal to 1 get here, 5 of 150. Table 3, field 31 names
    // REFERENCE_4, since 34 % 10 is 4; ByCodeAnswer must write the same names.
    const int reference = (table + field) % kReferenceTables;
    more.push_back({"SF_IS_BY_CODE", "Y"});
    more.push_back({"SF_REFERENCE_TABLE", "REFERENCE_" + std::to_string(reference)});
    more.push_back({"SF_REFERENCE_NAME_COLUMN", "RF_NAME"});
    more.push_back({"SF_REFERENCE_ID_COLUMN", "RF_ID"});
  }
  const std::string label = "Field " + std::to_string(field + 1) + " of " + TableName(table);
  return kxtest::FieldRow(TableName(table), ColumnName(table, field), label, type, field % 9 != 0, system, more);
}

std::string FieldsSection(const CustomizationShape& shape) {
  std::vector<kxtest::FieldsRow> rows;
  rows.reserve(static_cast<size_t>(shape.tables * shape.fieldsPerTable));
  for (int table = 0; table < shape.tables; ++table)
    for (int field = 0; field < shape.fieldsPerTable; ++field) rows.push_back(Row(table, field, shape));
  return kxtest::FieldsSectionText("fields-digest", rows);
}

// One list: its column record, its root and the nodes, the first tenth under the root and the
// rest under those.
std::string ListNodes(int list, const CustomizationShape& shape) {
  const int root = ListRoot(list, shape);
  std::string nodes = kxtest::WriteFieldRecord({{"LS_NAME", "LS_NAME"},
                                                {"LS_SYSTEM", "LS_SYSTEM"},
                                                {"LS_FATHER_ID", "LS_FATHER_ID"},
                                                {"LS_VIEW_ORDER", "LS_VIEW_ORDER"},
                                                {"IS_TEMPLATE", "IS_TEMPLATE"},
                                                {"HIDE_IN_CUST", "HIDE_IN_CUST"}});
  const std::string name = "List " + std::to_string(list + 1);
  nodes += kxtest::WriteFieldRecord(
      {{"ID", std::to_string(root)},
       {"FIELDS", kxtest::WriteFieldRecord({{"LS_NAME", name}, {"LS_SYSTEM", "R"}, {"LS_VIEW_ORDER", ""},
                                            {"IS_TEMPLATE", "N"}, {"HIDE_IN_CUST", "N"}})}});
  // At least 1, because the remainder below divides by it and fewer than 10 items would give 0.
  const int firstLevel = std::max(1, shape.itemsPerList / 10);
  for (int item = 1; item < shape.itemsPerList; ++item) {
    // With 1,000 items, items 1 to 100 hang under the root, item 101 under root + 2 and item 200
    // under root + 1. A father's record therefore comes before those of its children.
    const int father = item <= firstLevel ? root : root + 1 + (item % firstLevel);
    nodes += kxtest::WriteFieldRecord(
        {{"ID", std::to_string(root + item)},
         {"FIELDS", kxtest::WriteFieldRecord({{"LS_FATHER_ID", std::to_string(father)},
                                              {"LS_NAME", "Item " + std::to_string(item) + " of " + name},
                                              {"LS_SYSTEM", "A"},
                                              {"LS_VIEW_ORDER", std::to_string(item)},
                                              {"IS_TEMPLATE", "N"}})}});
  }
  return kxtest::WriteFieldRecord({{"Name", name}, {"Nodes", nodes}});
}

std::string ListsSection(const CustomizationShape& shape) {
  std::string data;
  for (int list = 0; list < shape.lists; ++list) data += ListNodes(list, shape);
  return kxtest::WriteFieldRecord({{"DIGEST", "lists-digest"}, {"DATA", data}});
}

}  // namespace

std::vector<FieldName> FieldNames(const CustomizationShape& shape) {
  std::vector<FieldName> names;
  for (int table = 0; table < shape.tables; ++table)
    for (int field = 0; field < shape.fieldsPerTable; ++field)
      names.push_back({KxFromUtf8(TableName(table)), KxFromUtf8(ColumnName(table, field))});
  return names;
}

std::string CustomizationRecord(const CustomizationShape& shape) {
  return kxtest::WriteFieldRecord({{"Fields", FieldsSection(shape)}, {"Lists", ListsSection(shape)}});
}

// Joins one record per reference table without a separator. The codes run from 1 to 20, under the
// same RF_NAME column that the by-code rows give.
std::string ByCodeAnswer() {
  std::string answer;
  for (int reference = 0; reference < kReferenceTables; ++reference) {
    std::vector<std::pair<int, std::string>> entries;
    for (int code = 1; code <= kCodesPerReference; ++code)
      entries.push_back({code, "Value " + std::to_string(code) + " of reference " + std::to_string(reference)});
    answer += kxtest::ByCodeAnswerRecord("REFERENCE_" + std::to_string(reference), "RF_NAME", entries);
  }
  return answer;
}

}  // namespace custbench
