/*
 * Turns record texts into CSectionRecord objects by stepping a CFRec reader through them, and
 * builds small texts for column lists and numbers. ReadTypeRecords collects a whole sequence,
 * RecordOfVariant takes the first record, and both copy the items through TakeRecord.
 */
#include "customization/type_records.h"

#include "KxAPIOLELib_fwd.h"
#include "kx/format.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

// Keeps the item order, on which lookups by position rely; a missing value becomes an empty
// string.
void TakeRecord(const CFRec& record, CSectionRecord& out) {
  for (int i = 0; i < record.GetNumberOfAttributes(); ++i) {
    const WCHAR* value = record.GetValuePos(i);
    out.Add(record.GetAttributeName(i), value ? value : u"");
  }
}

}  // namespace

namespace Global {

HRESULT ReadTypeRecords(const WCHAR* text, std::vector<CSectionRecord>& records) {
  records.clear();
  if (!text || !*text) return S_OK;
  CFRec reader(text);
  int state = 0;
  while ((state = reader.ReadRecord()) == 1) {
    records.emplace_back();
    TakeRecord(reader, records.back());
  }
  if (state < 0) {
    // Drops the records read before the malformed place, so the caller gets no partial result.
    records.clear();
    return MakeKxError(KxOLE_INVALID_PARAM, u"The customization section text is not readable.", GUID_NULL,
                       GUID_NULL);
  }
  return S_OK;
}

HRESULT RecordOfVariant(const VARIANT& value, CSectionRecord& record) {
  record = CSectionRecord();
  if (value.vt != VT_BSTR || !value.bstrVal) return E_INVALIDARG;
  CFRec reader(value.bstrVal);
  if (reader.ReadRecord() != 1) return E_INVALIDARG;
  TakeRecord(reader, record);
  return S_OK;
}

CBstr ColumnListOf(const CSectionRecord& columns) {
  CBstr list(u"");
  for (int i = 1; i <= columns.Count(); ++i) {
    if (i > 1) list += u":";
    list += columns.NameAt(i);
  }
  return list;
}

CBstr DecimalText(LONG value) {
  // The longest LONG, -2147483648, needs 11 characters and the terminator.
  WCHAR buffer[16];
  swprintf(buffer, 16, u"%ld", value);
  return CBstr(buffer);
}

}  // namespace Global
