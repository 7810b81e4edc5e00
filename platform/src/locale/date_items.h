// What a date and time text holds once read: its date items and clock parts, before they are
// checked as a calendar date and a clock time.
#pragma once

#include <string_view>
#include <vector>

#include "kx/types.h"
#include "locale_data.h"

namespace kx::locale {

struct DateToken {
  enum Kind { kNumber, kWord, kSeparator, kSpace } kind;
  std::u16string_view text;
  unsigned value = 0;  // numbers: their value (capped), words: unused
};

struct DateItems {
  std::vector<const DateToken*> date_numbers;
  unsigned month_name = 0;
  bool date_with_spaces = false;  // date items joined by blanks or commas rather than a separator
  bool date_with_commas = false;
  char16_t date_separator = 0;
  std::vector<unsigned> clock;
  int marker = 0;  // 1 AM, 2 PM

  size_t DateItemCount() const { return date_numbers.size() + (month_name ? 1 : 0); }
};

// Fills year, month and day; false when the items cannot be a date. Items without a year take
// the current one.
bool ResolveDate(const LocaleData& locale, const DateItems& items, SYSTEMTIME& time);
// Fills hour, minute and second; false when the parts are no clock time.
bool ResolveClock(const DateItems& items, SYSTEMTIME& time);

}  // namespace kx::locale
