/*
 * Parses section texts into column and row records, looks up row values through the column record,
 * and builds texts of the same shape. Parsing works on two levels: the outer record yields the
 * digest and the DATA text, which is then read as a record sequence of its own. A lookup first
 * asks the column record where a column is kept, then takes that item from the row.
 */
#include "customization/section_text.h"

#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"

namespace {

HRESULT Unreadable() {
  return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The customization section text is not readable.", GUID_NULL,
                             GUID_NULL);
}

// Copies the items of the record just read.
void TakeRecord(const CFRec& record, CSectionRecord& out) {
  for (int i = 0; i < record.GetNumberOfAttributes(); ++i) {
    const WCHAR* value = record.GetValuePos(i);
    out.Add(record.GetAttributeName(i), value ? value : u"");
  }
}

// A positive decimal number, or 0.
int PositionOf(const WCHAR* text) {
  if (!text || !*text) return 0;
  long value = 0;
  for (const WCHAR* c = text; *c; ++c) {
    // One foreign character, a sign or blank included, voids the whole text: "12" gives 1, then
    // 12, while "12a" gives 0.
    if (*c < u'0' || *c > u'9') return 0;
    value = value * 10 + (*c - u'0');
    if (value > 0x7FFFFFFF) return 0;
  }
  return static_cast<int>(value);
}

}  // namespace

const WCHAR* CSectionRecord::ValueByName(const WCHAR* name) const {
  if (!name) return nullptr;
  for (const auto& item : items_) {
    if (lstrcmpiW(item.first, name) == 0) return item.second;
  }
  return nullptr;
}

const WCHAR* CSectionRecord::ValueAt(int position) const {
  if (position < 1 || position > Count()) return nullptr;
  // Position 1 is items_[0].
  return items_[static_cast<size_t>(position - 1)].second;
}

const WCHAR* CSectionText::NamedValue(const CSectionRecord& row, const WCHAR* column) const {
  // Example: if the column record maps "Name" to "F1", the result is the row's item "F1".
  const WCHAR* place = columns.ValueByName(column);
  return place ? row.ValueByName(place) : nullptr;
}

const WCHAR* CSectionText::PositionalValue(const CSectionRecord& row, const WCHAR* column) const {
  // A missing column arrives as null and becomes position 0, which no item has.
  const int position = PositionOf(columns.ValueByName(column));
  return position > 0 ? row.ValueAt(position) : nullptr;
}

void CChangesTextWriter::EndRecord() {
  // Records without items are not counted either, so Empty() stays true until a real record ends.
  if (record_.GetNumberOfAttributes() == 0) return;
  record_.WriteRecord();
  ++records_;
}

namespace Global {

HRESULT ReadSectionText(const CBstr& text, CSectionText& out) {
  // Cleared first, so a reused object keeps no rows of an earlier text.
  out = CSectionText();
  if (text.IsEmpty()) return S_FALSE;
  CFRec outer(text);
  const int read = outer.ReadRecord();
  if (read < 0) return Unreadable();
  if (read == 0) return S_FALSE;
  const WCHAR* digest = outer.GetValue(u"DIGEST");
  const WCHAR* data = outer.GetValue(u"DATA");
  CBstr dataText(data ? data : u"");
  out.digest = digest ? digest : u"";
  if (dataText.IsEmpty()) return S_OK;
  CFRec records(dataText);
  int state = records.ReadRecord();
  if (state < 0) return Unreadable();
  if (state == 0) return S_OK;
  out.hasColumns = true;
  TakeRecord(records, out.columns);
  // The loop ends both at the end of the data and on a malformed record; the sign of state tells
  // them apart below.
  while ((state = records.ReadRecord()) == 1) {
    out.rows.emplace_back();
    TakeRecord(records, out.rows.back());
  }
  if (state < 0) {
    // Rows read before the bad record are dropped, so no caller sees half a section.
    out = CSectionText();
    return Unreadable();
  }
  return S_OK;
}

HRESULT ReadRecordedSectionText(const WCHAR* text, CSectionText& out) {
  const HRESULT hr = ReadSectionText(CBstr(text ? text : u""), out);
  if (hr != S_FALSE) return hr;
  return MakeKxError(KxOLE_UNEXPECTED, u"Unexpected empty parameter.", GUID_NULL, GUID_NULL);
}

CBstr MakeSectionText(const WCHAR* digest, const WCHAR* data) {
  CFRec record;
  record.AddItem(u"DIGEST", digest ? digest : u"");
  record.AddItem(u"DATA", data ? data : u"");
  return record.GetRecordString();
}

}  // namespace Global
