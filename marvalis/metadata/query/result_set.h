// One query result as a recordset keeps it: the columns (name, size, type) with a map from name to
// position that ignores letter case, and the rows, each kept as its field-record text with one
// modified flag per column. A row is parsed only when the cursor reads it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kx/windows.h"

struct CColumnInfo {
  std::u16string name;
  LONG size = 0;
  LONG type = 0;
};

struct CRowData {
  std::u16string record;       // one item per column, in column order
  std::vector<bool> modified;  // set by FieldValue put; nothing reads them
};

class CResultSet {
 public:
  // Replaces the contents with the columns of the structure record (its items by position, up to
  // the first empty one, are column records {NAME, TYPE, SIZE}) and the row records of the data
  // text. False, with the contents left as they were, when a row record is malformed.
  bool Fill(const WCHAR* structure, const WCHAR* data);

  size_t ColumnCount() const { return columns_.size(); }
  size_t RowCount() const { return rows_.size(); }
  const CColumnInfo& Column(size_t index) const { return columns_[index]; }
  CRowData& Row(size_t index) { return rows_[index]; }
  const CRowData& Row(size_t index) const { return rows_[index]; }
  // The position of the named column (a repeated name: the later one), -1 for none.
  LONG ColumnIndex(const std::u16string& name) const;

 private:
  std::map<std::u16string, size_t> byName_;  // upper-cased names
  std::vector<CColumnInfo> columns_;
  std::vector<CRowData> rows_;
};
