// The two texts every customization section exchanges with the root.
//
// Section text: one field record with the items DIGEST (the version text of the section's data;
// "@$@" means no data) and DATA (a sequence of field records: first the column record, one item per
// column whose value says where a row carries that column, then one record per row).
//
// Changes text: one field record per changed item, with the item's columns and, where the section
// uses them, the marks "Deleted", "Updated" or "New" = "Y"; empty when nothing changed.
#pragma once

#include <utility>
#include <vector>

#include "kx/windows.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/cbstr.h"

// One record: its items (name, value) in their order.
class CSectionRecord {
 public:
  void Add(const WCHAR* name, const WCHAR* value) { items_.emplace_back(CBstr(name), CBstr(value)); }
  int Count() const { return static_cast<int>(items_.size()); }
  // The value of the first item of that name (any letter case); null when there is none.
  const WCHAR* ValueByName(const WCHAR* name) const;
  // The value of the item at the 1-based position; null outside the record.
  const WCHAR* ValueAt(int position) const;
  const CBstr& NameAt(int position) const { return items_[static_cast<size_t>(position - 1)].first; }

 private:
  std::vector<std::pair<CBstr, CBstr>> items_;
};

// A section text as read.
struct CSectionText {
  CBstr digest;           // the DIGEST item; empty when the record has none
  bool hasColumns = false;  // DATA held a column record
  CSectionRecord columns;
  std::vector<CSectionRecord> rows;

  // The row's value of a column whose column-record value names the row's item (most sections).
  // Null when the column or that item is missing.
  const WCHAR* NamedValue(const CSectionRecord& row, const WCHAR* column) const;
  // The row's value of a column whose column-record value is the 1-based position of the row's
  // item (the modules). Null when the column is missing, its value is no positive number, or the
  // row is shorter.
  const WCHAR* PositionalValue(const CSectionRecord& row, const WCHAR* column) const;
  // The same values with "" in place of null.
  const WCHAR* NamedText(const CSectionRecord& row, const WCHAR* column) const {
    const WCHAR* value = NamedValue(row, column);
    return value ? value : u"";
  }
  const WCHAR* PositionalText(const CSectionRecord& row, const WCHAR* column) const {
    const WCHAR* value = PositionalValue(row, column);
    return value ? value : u"";
  }
};

// Builds a changes text (or the DATA of a section text): one record after the other.
class CChangesTextWriter {
 public:
  void Add(const WCHAR* name, const WCHAR* value) { record_.AddItem(name, value ? value : u""); }
  void AddLong(const WCHAR* name, LONG value) { record_.AddLong(name, value); }
  // "Y" or "N".
  void AddFlag(const WCHAR* name, bool value) { Add(name, value ? u"Y" : u"N"); }
  // Ends the record started by the Add calls since the last one; a record without items is dropped.
  void EndRecord();
  bool Empty() const { return records_ == 0; }
  CBstr Text() const { return CBstr(record_.Buffer()); }

 private:
  CFRec record_;
  int records_ = 0;
};

namespace Global {

// Reads a section text. S_OK when it held a record (its DATA may be empty); S_FALSE for an empty
// text or a text without any record (out is then empty); KxOLE_INVALID_PARAM (5100) with "The
// customization section text is not readable." when the text or its DATA is malformed.
[[nodiscard]] HRESULT ReadSectionText(const CBstr& text, CSectionText& out);

// ReadSectionText for a section that needs a record: S_FALSE becomes KxOLE_UNEXPECTED (5000)
// "Unexpected empty parameter.".
[[nodiscard]] HRESULT ReadRecordedSectionText(const WCHAR* text, CSectionText& out);

// The section text of a digest and a DATA text (records, as CChangesTextWriter writes them).
CBstr MakeSectionText(const WCHAR* digest, const WCHAR* data);

// A customization flag column: true when the text begins with 'Y' or 'y'.
inline bool IsFlagSet(const WCHAR* text) { return text && (text[0] == u'Y' || text[0] == u'y'); }

}  // namespace Global
