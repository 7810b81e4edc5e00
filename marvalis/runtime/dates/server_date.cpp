/*
 * Turns a server date-time text into the user's locale form, as text or as a DATE. The text is
 * scanned into numbers, checked by a round trip through a DATE, and formatted from a filled tm.
 * The VARIANT form parses that local text again and falls back to the server text when no date
 * results.
 */
#include "runtime/dates/server_date.h"

#include <ctime>

#include "kx/locale.h"
#include "kx/oledate.h"
#include "runtime/dates/number_pattern.h"

namespace Global {

int ScanServerDateFields(const WCHAR* text, SYSTEMTIME& fields) {
  // Fields the scan does not reach keep this 0.
  LONG v[6] = {};
  const int count = ScanNumbers(text, u"%d-%d-%d %d:%d:%d", v, 6);
  // Checked before the casts, since a WORD would wrap: 65536 would become 0.
  for (LONG n : v)
    if (n < 0 || n > 0xFFFF) return -1;
  fields = SYSTEMTIME{};
  fields.wYear = static_cast<WORD>(v[0]);
  fields.wMonth = static_cast<WORD>(v[1]);
  fields.wDay = static_cast<WORD>(v[2]);
  fields.wHour = static_cast<WORD>(v[3]);
  fields.wMinute = static_cast<WORD>(v[4]);
  fields.wSecond = static_cast<WORD>(v[5]);
  return count;
}

namespace {

const int kLocalTextMax = 255;

// The calendar fields of a server text, checked: every field present and in its range.
bool ReadServerFields(const WCHAR* text, SYSTEMTIME& fields) {
  SYSTEMTIME t = {};
  if (ScanServerDateFields(text, t) != 6) return false;
  // The round trip through a DATE rejects impossible fields and yields the day of the week.
  DATE date = 0;
  if (!SystemTimeToVariantTime(&t, &date) || !VariantTimeToSystemTime(date, &fields)) return false;
  // A date that the conversion moved to another day or time differs here and is refused.
  return fields.wYear == t.wYear && fields.wMonth == t.wMonth && fields.wDay == t.wDay &&
         fields.wHour == t.wHour && fields.wMinute == t.wMinute && fields.wSecond == t.wSecond;
}

// Counts from 0 for January 1, as tm_yday does: March 1, 2024 gives 59 + 1 - 1 + 1 = 60. The month
// must be 1 to 12, which ReadServerFields has checked.
int DayOfYear(const SYSTEMTIME& t) {
  static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  return kBefore[t.wMonth - 1] + t.wDay - 1 + (leap && t.wMonth > 2 ? 1 : 0);
}

}  // namespace

HRESULT ServerDateTimeToLocalText(const WCHAR* text, CBstr& result, HRESULT code) {
  if (CBstr(text).IsBlank()) return code;
  SYSTEMTIME t = {};
  if (!ReadServerFields(text, t)) return 1;
  tm fields = {};
  fields.tm_year = t.wYear - 1900;
  fields.tm_mon = t.wMonth - 1;
  fields.tm_mday = t.wDay;
  fields.tm_hour = t.wHour;
  fields.tm_min = t.wMinute;
  fields.tm_sec = t.wSecond;
  fields.tm_wday = t.wDayOfWeek;
  fields.tm_yday = DayOfYear(t);
  // A negative value says that it is unknown whether daylight saving time applies.
  fields.tm_isdst = -1;
  WCHAR buffer[kLocalTextMax + 1] = {};
  if (wcsftime(buffer, kLocalTextMax + 1, u"%c", &fields) == 0) return 1;
  result = buffer;
  return 0;
}

HRESULT ServerDateTimeToVariant(const WCHAR* text, VARIANT& result, HRESULT code) {
  CBstr local;
  HRESULT hr = ServerDateTimeToLocalText(text, local, code);
  // Negative only when the text is blank and the caller's code is a failure; result then stays
  // untouched.
  if (hr < 0) return hr;
  DATE date = 0;
  if (!local.IsEmpty() && SUCCEEDED(VarDateFromStr(local.GetString(), LOCALE_USER_DEFAULT, 0, &date))) {
    VariantClear(&result);
    result.vt = VT_DATE;
    result.date = date;
    return hr;
  }
  // Reached for a blank text, for an invalid one (hr is 1) and when the local text does not parse
  // back.
  VariantClear(&result);
  result.vt = VT_BSTR;
  result.bstrVal = SysAllocString(text ? text : u"");
  // Without memory for the copy the VARIANT becomes empty instead of holding a null string.
  if (!result.bstrVal) result.vt = VT_EMPTY;
  return hr;
}

}  // namespace Global
