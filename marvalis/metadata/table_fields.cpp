/*
 * Parses a field-record text into two maps, column name to position and row key to row, and
 * answers lookups by joining them: the key finds the row, the column name finds the position, and
 * the position finds the value inside the row. Edits go into the row itself and set its flag, and
 * the text of changed rows is later written from those flags.
 */
#include "metadata/table_fields.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "kx/text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr WCHAR kTableNameColumn[] = u"TB_TABLE_NAME";
constexpr WCHAR kUserLabelColumn[] = u"TB_USER_LABEL";

[[noreturn]] void BadText(const WCHAR* message) { throw CGenException(KxOLE_INTERNAL, message); }

}  // namespace

CTableFields::CTableFields(const WCHAR* keyColumn, const WCHAR* text) {
  CFRec reader(text ? text : u"");
  int read = reader.ReadRecord();
  if (read < 0) BadText(u"The table metadata text is not a field-record text.");
  // A text without any record leaves both maps empty, so every lookup misses and no value can be
  // set.
  if (read == 0) return;
  const int columnCount = reader.GetNumberOfAttributes();
  // Positions are stored as short, so the count is checked before the casts below could narrow it.
  if (columnCount > std::numeric_limits<short>::max()) BadText(u"The table metadata text has too many columns.");
  for (int position = 0; position < columnCount; ++position) {
    // A repeated name is ignored by emplace, yet the position still advances: the header A, a, B
    // gives A 0 and B 2, which keeps B in line with its values.
    columns_.emplace(CBstr(reader.GetAttributeName(position)), static_cast<short>(position));
  }
  const int keyPosition = keyColumn ? (ColumnPosition(keyColumn) < 0 ? 0 : ColumnPosition(keyColumn)) : 0;
  while ((read = reader.ReadRecord()) == 1) {
    const int items = reader.GetNumberOfAttributes();
    // A record that ends before the key column has no key to be stored under.
    if (keyPosition >= items) continue;
    CBstr key(reader.GetValuePos(keyPosition));
    if (key.IsEmpty() || rows_.count(key)) continue;
    RefPtr<CTableField> row(new CTableField);
    // Values past the header's last column have no column to belong to.
    for (int position = 0; position < items && position < columnCount; ++position) {
      row->values_.emplace(static_cast<short>(position), CBstr(reader.GetValuePos(position)));
    }
    rows_.emplace(key, row);
  }
  // The loop ends on a negative result as well as at the end of the text; throwing here discards
  // the rows read so far.
  if (read < 0) BadText(u"The table metadata text is not a field-record text.");
}

CTableFields::CTableFields(const CTableFields& other) : columns_(other.columns_) {
  // Copying the map itself would share the rows through their RefPtr. Copying each row also
  // carries over its modified mark.
  for (const auto& [key, row] : other.rows_) rows_.emplace(key, RefPtr<CTableField>(new CTableField(*row)));
}

CTableFields::~CTableFields() = default;

int CTableFields::ColumnPosition(const WCHAR* column) const {
  if (!column) return -1;
  auto found = columns_.find(CBstr(column));
  return found == columns_.end() ? -1 : found->second;
}

const CTableFields::CTableField* CTableFields::Row(const WCHAR* rowKey) const {
  if (!rowKey) return nullptr;
  auto found = rows_.find(CBstr(rowKey));
  return found == rows_.end() ? nullptr : found->second.Get();
}

CBstr CTableFields::GetTableProperty(const WCHAR* rowKey, const WCHAR* column) const {
  const CTableField* row = Row(rowKey);
  const int position = ColumnPosition(column);
  if (!row || position < 0) return CBstr();
  auto value = row->values_.find(static_cast<short>(position));
  return value == row->values_.end() ? CBstr() : value->second;
}

bool CTableFields::SetTableProperty(const WCHAR* rowKey, const WCHAR* column, const WCHAR* value) {
  const int position = ColumnPosition(column);
  if (!rowKey || position < 0) return false;
  auto found = rows_.find(CBstr(rowKey));
  if (found == rows_.end()) return false;
  CTableField& row = *found->second;
  // A record shorter than the header left no entry at this position, so operator[] adds one. The
  // row counts as modified even when the new value equals the old one.
  row.values_[static_cast<short>(position)] = CBstr(value ? value : u"");
  row.modified_ = true;
  return true;
}

CBstr CTableFields::GetTableNameByLabel(const WCHAR* label) const {
  const int position = ColumnPosition(kUserLabelColumn);
  if (!label || position < 0) return CBstr();
  for (const auto& [key, row] : rows_) {
    auto value = row->values_.find(static_cast<short>(position));
    if (value != row->values_.end() && lstrcmpiW(value->second, label) == 0) return key;
  }
  return CBstr();
}

LONG CTableFields::GetTableNames(CBstrList& names) const {
  names.clear();
  const int position = ColumnPosition(kTableNameColumn);
  if (position >= 0) {
    for (const auto& [key, row] : rows_) {
      auto value = row->values_.find(static_cast<short>(position));
      if (value != row->values_.end() && !value->second.IsEmpty()) names.push_back(key);
    }
  }
  // The rows come in an order that ignores case, which can differ from what lstrcmpW gives, so the
  // keys need their own sort.
  names.sort([](const CBstr& a, const CBstr& b) { return lstrcmpW(a, b) < 0; });
  return static_cast<LONG>(names.size());
}

void CTableFields::GetModifiedRowsText(CBstr& text) const {
  // Column names by position; the later positions of a repeated name stay null.
  size_t width = 0;
  // The highest position sets the width, not the number of names: A at 0 and B at 2 need three
  // slots, and slot 1 is skipped when writing.
  for (const auto& [name, position] : columns_) width = std::max(width, static_cast<size_t>(position) + 1);
  std::vector<const CBstr*> columns(width, nullptr);
  for (const auto& [name, position] : columns_) columns[static_cast<size_t>(position)] = &name;
  CFRec writer;
  bool any = false;
  for (const auto& [key, row] : rows_) {
    if (!row->modified_) continue;
    for (size_t position = 0; position < columns.size(); ++position) {
      if (!columns[position]) continue;
      auto value = row->values_.find(static_cast<short>(position));
      // A missing value becomes an empty item, so each written record names the same columns.
      writer.AddItem(*columns[position], value == row->values_.end() ? u"" : value->second.GetString());
    }
    writer.WriteRecord();
    any = true;
  }
  text = any ? CBstr(writer.Buffer()) : CBstr();
}

bool CTableFields::IsModified() const {
  for (const auto& [key, row] : rows_) {
    if (row->modified_) return true;
  }
  return false;
}
