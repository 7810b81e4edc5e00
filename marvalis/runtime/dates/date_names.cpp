/*
 * Turns OLE dates into calendar fields by way of SYSTEMTIME, either as two short texts or as six
 * numbers. Both functions check everything that can fail before they write their outputs, so a
 * failed call leaves those outputs as they were.
 */
#include "runtime/dates/date_names.h"

#include "kx/format.h"
#include "kx/oledate.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"

namespace Global {

namespace {

const UINT kInvalidDateString = 310;
const UINT kYearRangeString = 311;
const LONG kInvalidDateCode = 1305;  // FIELD_E_VERIFIED
const LONG kYearRangeCode = 5100;    // KxOLE_INVALID_PARAM

}  // namespace

bool DateAndTimeNames(DATE date, BSTR* timeText, BSTR* dateText, int mode) {
  if (!timeText || !dateText) return false;
  SYSTEMTIME t = {};
  if (!VariantTimeToSystemTime(date, &t)) return false;
  CBstr time;
  CBstr day;
  // For 5 March 2024, 14:07:09, mode 0 gives "3/5/2024" and "14:7:9", mode 1 gives "3-5" and
  // "14-7-9".
  if (mode == 0) {
    day.Format(u"%d/%d/%d", t.wMonth, t.wDay, t.wYear);
    time.Format(u"%d:%d:%d", t.wHour, t.wMinute, t.wSecond);
  } else if (mode == 1) {
    day.Format(u"%d-%d", t.wMonth, t.wDay);
    time.Format(u"%d-%d-%d", t.wHour, t.wMinute, t.wSecond);
  }
  // An empty text is still a new (empty) BSTR, so the caller always has two texts to free.
  BSTR newTime = SysAllocStringLen(time.GetString(), static_cast<UINT>(time.GetLength()));
  BSTR newDate = SysAllocStringLen(day.GetString(), static_cast<UINT>(day.GetLength()));
  // One text may exist without the other. SysFreeString accepts null, so both can be freed without
  // a test.
  if (!newTime || !newDate) {
    SysFreeString(newTime);
    SysFreeString(newDate);
    return false;
  }
  *timeText = newTime;
  *dateText = newDate;
  return true;
}

// The conversion is done in value itself, so value stays a VT_DATE even when the year is then
// refused.
HRESULT SplitVariantDate(VARIANT& value, int& month, int& day, int& year, int& hour, int& minute, int& second) {
  if (FAILED(VariantChangeType(&value, &value, 0, VT_DATE))) {
    return MakeKxError(kInvalidDateCode, kInvalidDateString, GUID_NULL, GUID_NULL);
  }
  SYSTEMTIME t = {};
  if (!VariantTimeToSystemTime(value.date, &t)) {
    return MakeKxError(kInvalidDateCode, kInvalidDateString, GUID_NULL, GUID_NULL);
  }
  int y = t.wYear;
  // 49 becomes 2049 and 50 becomes 1950. This has to come before the range check, which would
  // refuse any two-digit year.
  if (y < 100) y += y > 49 ? 1900 : 2000;
  if (y < 1900 || y > 2100) return MakeKxError(kYearRangeCode, kYearRangeString, GUID_NULL, GUID_NULL);
  month = t.wMonth;
  day = t.wDay;
  year = y;
  hour = t.wHour;
  minute = t.wMinute;
  second = t.wSecond;
  return S_OK;
}

}  // namespace Global
