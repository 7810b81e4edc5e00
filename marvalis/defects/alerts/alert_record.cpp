/*
 * Builds cached alert records from server field records and converts their texts for callers.
 * Descriptions are parsed on demand, so the record keeps the raw text and each reader picks its
 * item out of it. Dates cross between server text and DATE in both directions, with bad input
 * answered by E_INVALIDARG.
 */
#include "defects/alerts/alert_record.h"

#include "kx/oledate.h"
#include "runtime/dates/server_date.h"
#include "runtime/records/cfrec.h"

namespace {

// The item of a field-record description; false for a plain description.
bool DescriptionItem(const CBstr& description, const WCHAR* name, CBstr& value) {
  // The cheap text test comes first, so plain descriptions are never parsed. Once a record has
  // been read the answer is true whatever GetValue returned, so the callers' fallback covers only
  // non-record text.
  if (description.IsEmpty() || !CFRec::IsRecordText(description.GetString())) return false;
  CFRec record(description);
  if (record.ReadRecord() != 1) return false;
  value = record.GetValue(name);
  return true;
}

}  // namespace

namespace Global {

CAlertRecord NewAlertRecord(LONG type, const CBstr& description, const CBstr& date) {
  return CAlertRecord(-1, type, 0, description, date, -1, -1, -1, CBstr());
}

CAlertRecord ReadAlertRecord(const CFRec& record, LONG key1, LONG key2, LONG key3, const CBstr& entityType) {
  return CAlertRecord(record.GetLongValue(u"AT_ID"), record.GetLongValue(u"AT_ALERT_TYPE"),
                      record.GetLongValue(u"AT_ALERT_STATUS"), CBstr(record.GetValue(u"AT_DESCRIPTION")),
                      CBstr(record.GetValue(u"AT_DATE")), key1, key2, key3, entityType);
}

CBstr AlertDescriptionText(const CAlertRecord& record) {
  CBstr value;
  return DescriptionItem(record.description_, u"DESCRIPTION", value) ? value : record.description_;
}

CBstr AlertSubjectText(const CAlertRecord& record) {
  CBstr value;
  return DescriptionItem(record.description_, u"SUBJECT", value) ? value : CBstr(u"Tracebility Alert");
}

bool IsAlertEntityType(const CBstr& type) {
  for (const WCHAR* known : {u"REQ", u"BUG", u"TEST", u"TESTCYCL"}) {
    if (type.CompareNoCase(known) == 0) return true;
  }
  return false;
}

HRESULT AlertDateToVariantTime(const CBstr& text, DATE& date) {
  SYSTEMTIME fields{};
  // All six fields must be scanned, so a text with only year, month and day is refused.
  if (ScanServerDateFields(text.GetString(), fields) != 6) return E_INVALIDARG;
  return SystemTimeToVariantTime(&fields, &date) ? S_OK : E_INVALIDARG;
}

HRESULT VariantTimeToAlertDate(DATE date, CBstr& text) {
  SYSTEMTIME fields{};
  if (!VariantTimeToSystemTime(date, &fields)) return E_INVALIDARG;
  // DATE 36526.5 becomes "2000-01-01 12:00:00".
  text.Format(u"%d-%02d-%02d %02d:%02d:%02d", fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute,
              fields.wSecond);
  return S_OK;
}

}  // namespace Global
