/*
 * Reads a date text in two stages: the system's variant conversion first, then a table of fixed
 * number patterns. Numbers from a pattern go through ShortDateOf, so the locale has the last word
 * on whether they make a date. The result is written only by StoreDate, once a date is known.
 */
#include "runtime/dates/date_text.h"

#include "kx/locale.h"
#include "kx/oledate.h"
#include "runtime/dates/number_pattern.h"
#include "runtime/strings/cbstr.h"

namespace Global {

namespace {

// The three indexes tell where year, month and day stand among the scanned numbers.
struct FallbackPattern {
  const WCHAR* pattern;
  int yearIndex;
  int monthIndex;
  int dayIndex;
  bool shortYearFrom1900;
};

const FallbackPattern kFallbackPatterns[] = {
    {u"%d/%d/%d", 0, 1, 2, false},
    {u"%d.%d.%d", 0, 1, 2, true},
    {u"%d\\%d\\%d", 2, 0, 1, true},
};

// The locale's short date of the fields, read back by the locale; false when the fields make no
// date (nothing is guessed for them).
bool ShortDateOf(LONG year, LONG month, LONG day, DATE& date) {
  // SYSTEMTIME fields are 16 bits wide: without this test a month of 65537 would wrap to 1 and
  // pass as January.
  if (year < 0 || year > 0xFFFF || month < 0 || month > 0xFFFF || day < 0 || day > 0xFFFF) return false;
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  WCHAR text[128] = {};
  if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, text, 128) == 0 &&
      GetDateFormatW(LOCALE_SYSTEM_DEFAULT, DATE_SHORTDATE, &t, nullptr, text, 128) == 0) {
    return false;
  }
  return SUCCEEDED(VarDateFromStr(text, LOCALE_USER_DEFAULT, 0, &date));
}

void StoreDate(VARIANT& result, DATE date) {
  // Releases whatever result held, such as a string, before the type is overwritten.
  VariantClear(&result);
  result.vt = VT_DATE;
  result.date = date;
}

}  // namespace

HRESULT TextToVariantDate(const WCHAR* text, VARIANT& result, HRESULT code) {
  if (CBstr(text).IsBlank()) return code;

  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(text);
  VARIANT converted;
  VariantInit(&converted);
  HRESULT hr = source.bstrVal ? VariantChangeType(&converted, &source, 0, VT_DATE) : E_OUTOFMEMORY;
  VariantClear(&source);
  if (SUCCEEDED(hr)) {
    StoreDate(result, converted.date);
    return code;
  }

  for (const FallbackPattern& p : kFallbackPatterns) {
    LONG numbers[3] = {};
    if (ScanNumbers(text, p.pattern, numbers, 3) != 3) continue;
    LONG year = numbers[p.yearIndex];
    // 24.3.5 is read as 5 March 1924.
    if (p.shortYearFrom1900 && year < 1000) year += 1900;
    DATE date = 0;
    // The first pattern that yields three numbers decides: when they make no date, the later
    // patterns are not tried.
    if (!ShortDateOf(year, numbers[p.monthIndex], numbers[p.dayIndex], date)) return S_FALSE;
    StoreDate(result, date);
    return code;
  }
  return S_FALSE;
}

}  // namespace Global
