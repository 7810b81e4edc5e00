#include "defects/alerts/alert_record.h"

#include "kx/oledate.h"
#include "runtime/dates/server_date.h"
#include "runtime/records/cfrec.h"

void CAlertRecord::ReadValues(const CFRec& record) {
  id = record.GetLongValue(u"AT_ID");
  type = record.GetLongValue(u"AT_ALERT_TYPE");
  status = record.GetLongValue(u"AT_ALERT_STATUS");
  description = record.GetValue(u"AT_DESCRIPTION");
  date = record.GetValue(u"AT_DATE");
}

namespace {

// The item of a field-record description; false for a plain description.
bool DescriptionItem(const CBstr& description, const WCHAR* name, CBstr& value) {
  if (description.IsEmpty() || !CFRec::IsRecordText(description.GetString())) return false;
  CFRec record(description);
  if (record.ReadRecord() != 1) return false;
  value = record.GetValue(name);
  return true;
}

}  // namespace

CBstr CAlertRecord::DescriptionText() const {
  CBstr value;
  return DescriptionItem(description, u"DESCRIPTION", value) ? value : description;
}

CBstr CAlertRecord::SubjectText() const {
  CBstr value;
  return DescriptionItem(description, u"SUBJECT", value) ? value : CBstr(u"Tracebility Alert");
}

namespace Global {

bool IsAlertEntityType(const CBstr& type) {
  for (const WCHAR* known : {u"REQ", u"BUG", u"TEST", u"TESTCYCL"}) {
    if (type.CompareNoCase(known) == 0) return true;
  }
  return false;
}

HRESULT AlertDateToVariantTime(const CBstr& text, DATE& date) {
  SYSTEMTIME fields{};
  if (ScanServerDateFields(text.GetString(), fields) != 6) return E_INVALIDARG;
  return SystemTimeToVariantTime(&fields, &date) ? S_OK : E_INVALIDARG;
}

HRESULT VariantTimeToAlertDate(DATE date, CBstr& text) {
  SYSTEMTIME fields{};
  if (!VariantTimeToSystemTime(date, &fields)) return E_INVALIDARG;
  text.Format(u"%d-%02d-%02d %02d:%02d:%02d", fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute,
              fields.wSecond);
  return S_OK;
}

}  // namespace Global
