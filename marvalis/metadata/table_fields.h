// CTableFields: a keyed table of metadata rows read from a field-record text: the first record
// names the columns (its item names; values unused), every further record is a row whose i-th
// value belongs to column i. The customization keeps one for the tables (TB_* columns, keyed by
// TB_TABLE_NAME) and one for the fields (SF_* columns, keyed by SF_COLUMN_NAME); other parts ask
// single properties through GetTableProperty.
//
// Column names and row keys match without regard to case. A repeated column name keeps its first
// position, a repeated row key its first row, and a row without a key value is not kept. When the
// key column is not in the header, the first column is the key.
//
// Threads: no lock of its own; its owner serialises use. Built whole from one text; only
// SetTableProperty changes it afterwards, and the rows it changes stay marked modified.
#pragma once

#include <map>

#include "kx/types.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/strings/cbstr.h"

class CTableFields {
 public:
  // One row: values by column position, and whether SetTableProperty changed it.
  class CTableField {
   public:
    CTableField() = default;
    virtual ~CTableField() = default;

    std::map<short, CBstr> values_;
    bool modified_ = false;
  };

  // Reads the table. Throws CGenException (KxOLE_INTERNAL) for a text that is no field-record
  // text or that names more columns than a column position holds.
  CTableFields(const WCHAR* keyColumn, const WCHAR* text);
  // A deep copy: the rows of the copy are its own (for changes made on a copy).
  CTableFields(const CTableFields& other);
  CTableFields& operator=(const CTableFields&) = delete;
  virtual ~CTableFields();

  // The row's value of the column; empty when the row, the column or the value is missing.
  CBstr GetTableProperty(const WCHAR* rowKey, const WCHAR* column) const;
  // Sets the value and marks the row modified; false (nothing changed) when the row or the
  // column is missing.
  bool SetTableProperty(const WCHAR* rowKey, const WCHAR* column, const WCHAR* value);
  // The key of the first row (in key order) whose TB_USER_LABEL equals the label without regard
  // to case; empty when none.
  CBstr GetTableNameByLabel(const WCHAR* label) const;
  // Replaces names with the keys of the rows that have a TB_TABLE_NAME value, sorted with the
  // locale's case-sensitive comparison (lstrcmpW); returns their number.
  LONG GetTableNames(CBstrList& names) const;
  // One record per modified row (in key order), one item per column (in column order) holding
  // the row's value or nothing; the empty text when no row is modified.
  void GetModifiedRowsText(CBstr& text) const;
  bool IsModified() const;

 private:
  // The column's position, or -1.
  int ColumnPosition(const WCHAR* column) const;
  const CTableField* Row(const WCHAR* rowKey) const;

  std::map<CBstr, short, CBstrLessNoCase> columns_;
  std::map<CBstr, RefPtr<CTableField>, CBstrLessNoCase> rows_;
};
