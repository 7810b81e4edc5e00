// The locale's texts of OLE dates (VarBstrFromDate) and of C time records (wcsftime).
#include <string>

#include "date_picture.h"
#include "kx/bstr.h"
#include "kx/locale.h"
#include "kx/oledate.h"
#include "locale_data.h"
#include "ole_date_range.h"

// Writes the date, the time or both with the locale's short_date and time pictures, one blank
// between them. Once result is known to be non-null it is cleared, so every later failure leaves
// it null.
HRESULT VarBstrFromDate(DATE date, LCID id, ULONG flags, BSTR* result) {
  if (!result) return E_INVALIDARG;
  *result = nullptr;
  const kx::locale::LocaleData* locale = kx::locale::Find(id);
  if (!locale) return DISP_E_UNKNOWNLCID;
  if ((flags & VAR_DATEVALUEONLY) && (flags & VAR_TIMEVALUEONLY)) return E_INVALIDARG;
  SYSTEMTIME time;
  if (!VariantTimeToSystemTime(date, &time)) return DISP_E_OVERFLOW;
  // Without flags the value itself picks the parts. In en-US 45292.0 gives "1/1/2024", 45292.5
  // gives "1/1/2024 12:00:00 PM", and 0.5, which lies on day zero, gives just "12:00:00 PM". Day
  // zero at midnight still shows its time, so that the text is not empty.
  const bool midnight = time.wHour == 0 && time.wMinute == 0 && time.wSecond == 0;
  const bool day_zero = time.wYear == 1899 && time.wMonth == 12 && time.wDay == 30;
  bool show_date = !day_zero;
  bool show_time = !midnight || day_zero;
  // Both flags together were refused above, so at most one of these two lines overrides the
  // choice.
  if (flags & VAR_DATEVALUEONLY) show_date = true, show_time = false;
  if (flags & VAR_TIMEVALUEONLY) show_date = false, show_time = true;
  std::u16string text;
  if (show_date) text = kx::locale::FormatDatePicture(*locale, time, locale->short_date);
  if (show_time) {
    if (!text.empty()) text += u' ';
    text += kx::locale::FormatTimePicture(*locale, time, locale->time, 0);
  }
  *result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *result ? S_OK : E_OUTOFMEMORY;
}

namespace {

// Zero-fills on the left up to width, which does not count a minus sign, and does not cut longer
// numbers: Digits(5, 2) is "05", Digits(2024, 1) is "2024". The do loop runs once even for 0,
// which gives "0".
std::u16string Digits(int value, size_t width) {
  std::u16string text;
  unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude);
  while (text.size() < width) text.insert(text.begin(), u'0');
  return value < 0 ? u"-" + text : text;
}

// The calendar fields of a C time record; false when one is out of range.
bool ToSystemTime(const tm& t, SYSTEMTIME* out) {
  // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is January 2024. The
  // range tests have to come before the casts to WORD, which would turn a negative field into a
  // large one.
  const int year = t.tm_year + 1900;
  if (year < 1 || year > 9999 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 ||
      t.tm_hour < 0 || t.tm_hour > 23 || t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 59)
    return false;
  *out = SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(t.tm_mon + 1), 0, static_cast<WORD>(t.tm_mday),
                    static_cast<WORD>(t.tm_hour), static_cast<WORD>(t.tm_min), static_cast<WORD>(t.tm_sec), 0};
  // Catches a day that its month lacks, such as 31 April, which passes the tests above.
  return kx::locale::IsValidCalendarDate(*out);
}

// Appends the text of one conversion character. Weekdays are worked out from the date; tm_wday is
// not read.
bool Conversion(const kx::locale::LocaleData& locale, const tm& t, const SYSTEMTIME& time, char16_t c,
                std::u16string& out) {
  using kx::locale::FormatDatePicture;
  using kx::locale::FormatTimePicture;
  switch (c) {
    case u'a': out += locale.day_abbreviations[kx::locale::DayOfWeek(time)]; return true;
    case u'A': out += locale.days[kx::locale::DayOfWeek(time)]; return true;
    case u'b': out += locale.month_abbreviations[time.wMonth - 1]; return true;
    case u'B': out += locale.months[time.wMonth - 1]; return true;
    case u'c':
      out += FormatDatePicture(locale, time, locale.short_date) + u" " + FormatTimePicture(locale, time, locale.time, 0);
      return true;
    case u'd': out += Digits(time.wDay, 2); return true;
    case u'H': out += Digits(time.wHour, 2); return true;
    // Hours 0 and 12 both show as 12, and 13 shows as 01.
    case u'I': out += Digits(time.wHour % 12 == 0 ? 12 : time.wHour % 12, 2); return true;
    case u'j': {
      // tm_yday counts from 0, so 1 January is "001" and 365 is the last day of a leap year.
      // ToSystemTime does not look at this field, hence the test here.
      if (t.tm_yday < 0 || t.tm_yday > 365) return false;
      out += Digits(t.tm_yday + 1, 3);
      return true;
    }
    case u'm': out += Digits(time.wMonth, 2); return true;
    case u'M': out += Digits(time.wMinute, 2); return true;
    case u'p': out += time.wHour < 12 ? locale.am : locale.pm; return true;
    case u'S': out += Digits(time.wSecond, 2); return true;
    case u'w': out += Digits(kx::locale::DayOfWeek(time), 1); return true;
    case u'x': out += FormatDatePicture(locale, time, locale.short_date); return true;
    case u'X': out += FormatTimePicture(locale, time, locale.time, 0); return true;
    case u'y': out += Digits(time.wYear % 100, 2); return true;
    case u'Y': out += Digits(time.wYear, 1); return true;
    case u'%': out += u'%'; return true;
    default: return false;
  }
}

}  // namespace

// Returns the length without the terminator. Failure gives 0, and so does a text that is really
// empty.
size_t wcsftime(char16_t* buffer, size_t count, const char16_t* format, const tm* time) {
  if (!buffer || count == 0) return 0;
  buffer[0] = 0;
  if (!format || !time) return 0;
  SYSTEMTIME fields;
  if (!ToSystemTime(*time, &fields)) return 0;
  const kx::locale::LocaleData& locale = kx::locale::Current();
  std::u16string out;
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    // A "%" at the end of the format or an unknown conversion gives up the whole text.
    if (!p[1] || !Conversion(locale, *time, fields, p[1], out)) return 0;
    ++p;
  }
  // The terminator needs room too: eight characters fit from a count of 9. The text is built apart
  // from the buffer, so one that is too long leaves an empty string there and not a cut one.
  if (out.size() + 1 > count) return 0;
  out.copy(buffer, out.size());
  buffer[out.size()] = 0;
  return out.size();
}
