/*
 * Converts between OLE dates and texts through SYSTEMTIME, and reads dates out of VARIANTs. A
 * failed text conversion gives an empty text or 0, so 0 can mean either no date or the OLE zero
 * date.
 */
#include "runtime/ids/date_values.h"

#include "kx/comerror.h"
#include "kx/locale.h"
#include "kx/oledate.h"
#include "runtime/dates/server_date.h"

CBstr DateToTimeText(DATE date) {
  SYSTEMTIME t = {};
  CBstr text;
  if (VariantTimeToSystemTime(date, &t)) text.Format(u"%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
  return text;
}

CBstr DateToDateText(DATE date) {
  SYSTEMTIME t = {};
  CBstr text;
  if (VariantTimeToSystemTime(date, &t)) text.Format(u"%d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
  return text;
}

DATE TextToDate(const WCHAR* text) {
  if (!text || !*text) return 0;
  SYSTEMTIME t = {};
  if (Global::ScanServerDateFields(text, t) < 0) return 0;
  DATE date = 0;
  if (!SystemTimeToVariantTime(&t, &date)) return 0;
  return date;
}

DATE VariantToDate(const VARIANT& value) {
  if (value.vt == VT_BSTR) {
    const WCHAR* text = value.bstrVal ? value.bstrVal : u"";
    DATE date = 0;
    if (FAILED(VarDateFromStr(text, LOCALE_SYSTEM_DEFAULT, VAR_DATEVALUEONLY, &date))) date = 0;
    // A time alone has no date part, so the first reading gives 0: "14:30" then becomes 14.5 / 24,
    // about 0.604.
    if (date == 0.0 && FAILED(VarDateFromStr(text, LOCALE_SYSTEM_DEFAULT, VAR_TIMEVALUEONLY, &date))) date = 0;
    return date;
  }
  if (value.vt == VT_R8) return value.dblVal;
  VARIANT number;
  VariantInit(&number);
  // Converts into a separate VARIANT, leaving the caller's value untouched; a VT_R8 result owns
  // nothing that needs clearing.
  HRESULT hr = VariantChangeType(&number, &value, 0, VT_R8);
  if (FAILED(hr)) _com_issue_error(hr);
  return number.dblVal;
}
