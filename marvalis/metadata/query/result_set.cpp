/*
 * Turns a structure record and a data text into columns and rows, and finds columns by name. Key
 * folds names both when Fill stores them and when ColumnIndex searches, so the two must keep using
 * the same folding.
 */
#include "metadata/query/result_set.h"

#include "kx/text.h"
#include "runtime/records/cfrec.h"

namespace {

// Folds a to z only; accented letters keep their case and must match exactly.
std::u16string Key(const std::u16string& name) {
  std::u16string key = name;
  for (char16_t& c : key)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return key;
}

// Missing or non-numeric text gives 0.
LONG NumberOf(const WCHAR* text) {
  if (!text || !*text) return 0;
  return static_cast<LONG>(wcstol(text, nullptr, 10));
}

}  // namespace

bool CResultSet::Fill(const WCHAR* structure, const WCHAR* data) {
  std::vector<CColumnInfo> columns;
  std::map<std::u16string, size_t> byName;
  CFRec fields(structure ? structure : u"");
  if (fields.ReadRecord() == 1) {
    for (int position = 0; position < fields.GetNumberOfAttributes(); ++position) {
      const WCHAR* columnText = fields.GetValuePos(position);
      if (!columnText || !*columnText) break;
      CFRec column(columnText);
      CColumnInfo info;
      // A column that does not parse still takes its place, unnamed, so later columns keep
      // matching the row items by position.
      if (column.ReadRecord() == 1) {
        const WCHAR* name = column.GetValue(u"NAME");
        info.name = name ? name : u"";
        info.type = NumberOf(column.GetValue(u"TYPE"));
        info.size = NumberOf(column.GetValue(u"SIZE"));
      }
      byName[Key(info.name)] = columns.size();
      columns.push_back(info);
    }
  }
  std::vector<CRowData> rows;
  CFRec rowText(data ? data : u"");
  for (;;) {
    const int read = rowText.ReadRecord();
    if (read < 0) return false;
    if (read == 0) break;
    CRowData row;
    const CBstr text = rowText.GetRecordString();
    row.record.assign(text.GetString(), static_cast<size_t>(text.GetLength()));
    row.modified.assign(columns.size(), false);
    rows.push_back(std::move(row));
  }
  // Reached only when every row was read, so the old contents survive a failure.
  columns_ = std::move(columns);
  byName_ = std::move(byName);
  rows_ = std::move(rows);
  return true;
}

LONG CResultSet::ColumnIndex(const std::u16string& name) const {
  auto found = byName_.find(Key(name));
  return found == byName_.end() ? -1 : static_cast<LONG>(found->second);
}
