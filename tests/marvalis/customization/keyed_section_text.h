// Section texts of the keyed sections for tests, and their changes texts read back. A row's items
// are named apart from their columns ("c1", "c2", ...), so that reading a row by column name fails.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/records/cfrec.h"
#include "support/cfrec_items.h"

namespace custtest {

typedef std::vector<std::u16string> TextRow;

inline std::u16string RowItemName(size_t index) {
  const std::string digits = std::to_string(index + 1);
  return u"c" + std::u16string(digits.begin(), digits.end());
}

// DIGEST and a DATA of the column record and the rows (values in the columns' order). No
// columns: an empty DATA.
// itemNames, when given, names the row items in place of "c1", "c2", ...
inline std::u16string KeyedSectionText(const std::u16string& digest, const TextRow& columns,
                                       const std::vector<TextRow>& rows, const TextRow& itemNames = {}) {
  auto itemName = [&](size_t i) { return i < itemNames.size() ? itemNames[i] : RowItemName(i); };
  std::u16string data;
  if (!columns.empty()) {
    kx::test::RecordItems columnRecord;
    for (size_t i = 0; i < columns.size(); ++i) columnRecord.emplace_back(columns[i], itemName(i));
    data = kx::test::WriteWithCFRec(columnRecord);
  }
  for (const TextRow& row : rows) {
    kx::test::RecordItems items;
    // In reverse order: a reader by position fails.
    for (size_t i = row.size(); i-- > 0;) items.emplace_back(itemName(i), row[i]);
    data += kx::test::WriteWithCFRec(items);
  }
  return kx::test::WriteWithCFRec({{u"DIGEST", digest}, {u"DATA", data}});
}

// Every record of a changes text.
inline std::vector<kx::test::RecordItems> ChangesRecords(const std::u16string& text) {
  std::vector<kx::test::RecordItems> records;
  CFRec reader(text.c_str());
  while (reader.ReadRecord() == 1) records.push_back(kx::test::ItemsOf(reader));
  return records;
}

// The value of a record's item; "<none>" when it has none.
inline std::u16string ItemValue(const kx::test::RecordItems& record, const std::u16string& name) {
  for (const auto& item : record) {
    if (item.first == name) return item.second;
  }
  return u"<none>";
}

// The names of a record's items in order.
inline std::vector<std::u16string> ItemNames(const kx::test::RecordItems& record) {
  std::vector<std::u16string> names;
  for (const auto& item : record) names.push_back(item.first);
  return names;
}

}  // namespace custtest
