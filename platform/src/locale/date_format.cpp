// GetDateFormatW and GetTimeFormatW over the emulated locale.
#include <string>

#include "date_picture.h"
#include "kx/clock.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/locale.h"
#include "locale_data.h"

namespace {

// Lets a caller report an error in one return statement; 0 is free to mean failure because Deliver
// counts the terminator and so returns at least 1 on success.
int Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

// Copies the text with its terminator, or tells the size needed when count is 0.
int Deliver(const std::u16string& text, LPWSTR buffer, int count) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (count == 0) return needed;
  // Tested before the copy, so a buffer that is too small is left untouched.
  if (needed > count) return Fail(ERROR_INSUFFICIENT_BUFFER);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return needed;
}

// A null buffer is accepted only with count 0, which asks for the size.
bool BadBuffer(LPWSTR buffer, int count) { return count < 0 || (count > 0 && !buffer); }

}  // namespace

int GetDateFormatW(LCID id, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int count) {
  const kx::locale::LocaleData* locale = kx::locale::Find(id);
  if (!locale || BadBuffer(buffer, count)) return Fail(ERROR_INVALID_PARAMETER);
  // The two flags choose between the locale's own pictures, so they exclude each other and a
  // caller's picture. With neither flag nor picture, the short date is used.
  const DWORD kind = flags & (DATE_SHORTDATE | DATE_LONGDATE);
  if ((flags & ~(DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE)) != 0 ||
      kind == (DATE_SHORTDATE | DATE_LONGDATE) || (format && kind != 0))
    return Fail(ERROR_INVALID_FLAGS);
  SYSTEMTIME now;
  if (!time) {
    GetLocalTime(&now);
    time = &now;
  }
  // Only the date fields are checked; the clock fields may hold anything.
  if (!kx::locale::IsValidCalendarDate(*time)) return Fail(ERROR_INVALID_PARAMETER);
  const char16_t* picture = format ? format : kind == DATE_LONGDATE ? locale->long_date : locale->short_date;
  return Deliver(kx::locale::FormatDatePicture(*locale, *time, picture), buffer, count);
}

int GetTimeFormatW(LCID id, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int count) {
  const kx::locale::LocaleData* locale = kx::locale::Find(id);
  if (!locale || BadBuffer(buffer, count)) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                      LOCALE_NOUSEROVERRIDE;
  // LOCALE_NOUSEROVERRIDE is accepted but changes nothing here; the other flags act inside
  // FormatTimePicture, on a caller's picture too.
  if ((flags & ~known) != 0) return Fail(ERROR_INVALID_FLAGS);
  SYSTEMTIME now;
  if (!time) {
    GetLocalTime(&now);
    time = &now;
  }
  // Only the clock fields are checked, so a time whose date is all zero still formats.
  if (!kx::locale::IsValidClockTime(*time)) return Fail(ERROR_INVALID_PARAMETER);
  const char16_t* picture = format ? format : locale->time;
  return Deliver(kx::locale::FormatTimePicture(*locale, *time, picture, flags), buffer, count);
}
