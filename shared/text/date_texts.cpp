#include "text/date_texts.h"

#include <cmath>

#include "kx/format.h"
#include "kx/locale.h"
#include "kx/oledate.h"

bool TryParseDateTime(std::u16string_view text, DATE* value) {
  DATE parsed = 0;
  if (FAILED(VarDateFromStr(std::u16string(text).c_str(), LOCALE_USER_DEFAULT, 0, &parsed))) return false;
  *value = parsed;
  return true;
}

int32_t CompareDateTimeStr(std::u16string_view a, std::u16string_view b) {
  DATE first = 0;
  DATE second = 0;
  const bool firstIsDate = TryParseDateTime(a, &first);
  const bool secondIsDate = TryParseDateTime(b, &second);
  if (firstIsDate != secondIsDate) return firstIsDate ? 1 : -1;
  if (!firstIsDate || first == second) return 0;
  return first > second ? 1 : -1;
}

namespace {

// The calendar fields with the milliseconds dropped: the platform's split rounds to the nearest
// second, so the value is first cut to its whole second (counted in milliseconds, so that a
// value meant as a whole second is not cut below it by its binary fraction).
bool SplitWholeSeconds(DATE value, SYSTEMTIME* fields) {
  if (!std::isfinite(value)) return false;
  const double whole = std::trunc(value);
  const long long milliseconds = std::llround(std::fabs(value - whole) * 86400000.0);
  const double dayPart = static_cast<double>(milliseconds / 1000) / 86400.0;
  return VariantTimeToSystemTime(value < 0 ? whole - dayPart : whole + dayPart, fields) != FALSE;
}

}  // namespace

std::u16string FormatTimeHMS(DATE value) {
  SYSTEMTIME fields{};
  if (!SplitWholeSeconds(value, &fields)) return {};
  return KxFormat(u"%02u:%02u:%02u", unsigned{fields.wHour}, unsigned{fields.wMinute}, unsigned{fields.wSecond});
}

std::u16string FormatDateMDY(DATE value) {
  SYSTEMTIME fields{};
  if (std::trunc(value) == 0 || !SplitWholeSeconds(value, &fields)) return {};
  unsigned year = fields.wYear;
  if (year >= 1900 && year <= 1929) year += 100;
  return KxFormat(u"%u/%u/%u", unsigned{fields.wMonth}, unsigned{fields.wDay}, year);
}
