/*
 * Writes a local time as one fixed 25-character line, such as "Sun Jan 05 09:07:03 2025" and a
 * newline, from a given SYSTEMTIME or from the clock.
 */
#include "kx/ctime_text.h"

#include "date_picture.h"
#include "kx/clock.h"

namespace {

// The run time's names do not follow the user's locale.
constexpr const char16_t* kDayNames[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* kMonthNames[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                           u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// Fills from the right, so 7 at width 2 gives "07". Digits beyond the width are dropped, and width
// must not exceed the buffer's 4.
void AppendDigits(std::u16string& out, unsigned value, int width) {
  char16_t digits[4];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<size_t>(width));
}

}  // namespace

std::u16string KxCTimeText(const SYSTEMTIME& local) {
  // Checked first, since the month indexes a table below. The weekday is computed from the date;
  // wDayOfWeek is not read.
  if (!kx::locale::IsValidCalendarDate(local) || !kx::locale::IsValidClockTime(local)) return {};
  std::u16string text;
  text.reserve(25);
  text += kDayNames[kx::locale::DayOfWeek(local)];
  text += u' ';
  text += kMonthNames[local.wMonth - 1];
  text += u' ';
  AppendDigits(text, local.wDay, 2);
  text += u' ';
  AppendDigits(text, local.wHour, 2);
  text += u':';
  AppendDigits(text, local.wMinute, 2);
  text += u':';
  AppendDigits(text, local.wSecond, 2);
  text += u' ';
  AppendDigits(text, local.wYear, 4);
  text += u'\n';
  return text;
}

std::u16string KxCurrentCTimeText() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return KxCTimeText(local);
}
