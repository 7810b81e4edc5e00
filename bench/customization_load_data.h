// The customization the load benchmark reads: a fields section of `tables` entity tables with
// `fieldsPerTable` fields each, of mixed types, a third of them bound to one of the value lists and
// some by-code fields naming ten reference tables; the lists section with the value lists; the
// answer of "GetByCodeValue" for the reference tables. Texts are UTF-8, as the server holds them.
#pragma once

#include <string>
#include <vector>

namespace custbench {

struct CustomizationShape {
  int tables = 40;
  int fieldsPerTable = 150;
  int lists = 50;
  int itemsPerList = 1000;  // the root and its nodes
};

// The reference tables the by-code fields name, each answered with 20 codes.
constexpr int kReferenceTables = 10;

// The table and column names of the fields, table after table.
struct FieldName {
  std::u16string table;
  std::u16string column;
};
std::vector<FieldName> FieldNames(const CustomizationShape& shape);

// The customization record: the items "Fields" and "Lists" with their section texts.
std::string CustomizationRecord(const CustomizationShape& shape);

// The answer record(s) of "GetByCodeValue" for the reference tables the fields name.
std::string ByCodeAnswer();

}  // namespace custbench
