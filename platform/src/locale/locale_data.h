// The tables behind the emulated locale: patterns, names and separators of each known locale.
#pragma once

#include <string>

#include "kx/types.h"

namespace kx::locale {

// The order in which a numeric date text gives its parts.
enum class DateOrder { kMonthDayYear, kDayMonthYear, kYearMonthDay };

struct LocaleData {
  LCID id;
  const char16_t* short_date;  // GetDateFormatW picture
  const char16_t* long_date;
  const char16_t* time;        // GetTimeFormatW picture
  const char16_t* am;
  const char16_t* pm;
  char16_t date_separator;
  char16_t time_separator;
  char16_t decimal_point;
  char16_t group_separator;
  DateOrder order;
  const char16_t* months[12];
  const char16_t* month_abbreviations[12];
  const char16_t* days[7];  // Sunday first
  const char16_t* day_abbreviations[7];
};

// The data of a locale id; the default aliases (user, system, neutral) give the emulated user
// locale. Null for a locale the layer does not know.
const LocaleData* Find(LCID id);
// The emulated user locale.
const LocaleData& Current();

}  // namespace kx::locale
