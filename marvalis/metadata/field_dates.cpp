// The date texts of field values, and the cached typed rows of one entity type.
#include "metadata/system_fields.h"

#include "kx/text.h"
#include "runtime/dates/date_names.h"
#include "runtime/records/cfrec.h"

namespace {

struct DateParts {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
};

// Works on a copy because the caller's value is const. A copied text is an allocation of its own,
// so the copy is cleared before returning whether or not the split succeeded.
HRESULT Split(const VARIANT& value, DateParts& parts) {
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &value);
  if (FAILED(hr)) return hr;
  hr = Global::SplitVariantDate(copy, parts.month, parts.day, parts.year, parts.hour, parts.minute, parts.second);
  VariantClear(&copy);
  return hr;
}

// 5 March 2024 gives "2024-03-05" padded and "2024-3-5" otherwise; the year is never padded.
void WriteDate(const DateParts& parts, bool padded, CBstr& text) {
  text.Format(padded ? u"%d-%02d-%02d" : u"%d-%d-%d", parts.year, parts.month, parts.day);
}

}  // namespace

HRESULT FormatFieldDate(const VARIANT& value, bool padded, CBstr& text) {
  DateParts parts;
  HRESULT hr = Split(value, parts);
  if (FAILED(hr)) return hr;
  WriteDate(parts, padded, text);
  return S_OK;
}

HRESULT FormatFieldDateTime(const VARIANT& value, bool padded, CBstr& text) {
  DateParts parts;
  HRESULT hr = Split(value, parts);
  if (FAILED(hr)) return hr;
  // A date value cannot tell "no time given" from midnight, so midnight is written as a date
  // alone: 2024-03-05 00:00:00 as VT_DATE gives "2024-03-05", while the same moment as a text
  // containing "00:00" keeps its time.
  const bool midnight = parts.hour == 0 && parts.minute == 0 && parts.second == 0;
  // A text that spells out midnight keeps its time.
  const bool timeWritten = value.vt == VT_BSTR && value.bstrVal && CBstr(value.bstrVal, true).Find(u"00:00") >= 0;
  if (midnight && !timeWritten) {
    WriteDate(parts, padded, text);
    return S_OK;
  }
  text.Format(padded ? u"%d-%02d-%02d %02d:%02d:%02d" : u"%d-%d-%d %d:%d:%d", parts.year, parts.month, parts.day,
              parts.hour, parts.minute, parts.second);
  return S_OK;
}

// Splits a type code off the records: "12*abc" gives type 12 and opens "abc". Text without a star
// is opened whole with type 0, and empty text gives -1, so callers can tell the two apart.
void ParseTypedRecords(const CBstr& text, CFRec& reader, LONG& typeCode) {
  if (text.IsEmpty()) {
    typeCode = -1;
    reader.Open(u"");
    return;
  }
  const int star = text.Find(u'*');
  if (star < 0) {
    typeCode = 0;
    reader.Open(text);
    return;
  }
  // Only the first star separates; later ones stay in the records. A prefix that is no number
  // gives 0.
  typeCode = static_cast<LONG>(wcstol(text.Left(star), nullptr, 10));
  reader.Open(text.Mid(star + 1));
}

CBstr GetRecordId(const CFRec& reader) { return CBstr(reader.GetValue(u"ID")); }

CBstr GetRecordFields(const CFRec& reader) { return CBstr(reader.GetValue(u"FIELDS")); }
