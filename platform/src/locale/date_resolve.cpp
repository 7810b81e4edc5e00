// Turns the items of a date and time text into calendar fields.
#include "date_items.h"

#include <utility>

#include "date_picture.h"
#include "kx/clock.h"

namespace kx::locale {

namespace {

// Above this a number beside a month name cannot be its day.
constexpr unsigned kLongestMonth = 31;

// A year as written: one or two digits mean 1930..2029.
unsigned FullYear(const DateToken& t) {
  if (t.text.size() <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
  return t.value;
}

bool IsShort(const DateToken* t) { return t->text.size() <= 2; }

WORD CurrentYear() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wYear;
}

// Stores the fields when they name a day of the calendar.
bool StoreDate(unsigned year, unsigned month, unsigned day, SYSTEMTIME& time) {
  if (year > 9999 || month > 12 || day > kLongestMonth) return false;
  SYSTEMTIME candidate = time;
  candidate.wYear = static_cast<WORD>(year);
  candidate.wMonth = static_cast<WORD>(month);
  candidate.wDay = static_cast<WORD>(day);
  if (!IsValidCalendarDate(candidate)) return false;
  time = candidate;
  return true;
}

bool ResolveWithMonthName(const DateItems& items, SYSTEMTIME& time) {
  const auto& n = items.date_numbers;
  if (n.size() == 1) {
    if (!IsShort(n[0])) return false;
    // "Jan 35": a number that no month has as a day is a two-digit year, of the month's first day.
    if (n[0]->value > kLongestMonth) return StoreDate(FullYear(*n[0]), items.month_name, 1, time);
    return StoreDate(CurrentYear(), items.month_name, n[0]->value, time);
  }
  if (n.size() != 2) return false;
  const bool year_first = n[0]->text.size() >= 3;
  const DateToken* day = year_first ? n[1] : n[0];
  const DateToken* year = year_first ? n[0] : n[1];
  if (!IsShort(day)) return false;
  return StoreDate(FullYear(*year), items.month_name, day->value, time);
}

// Three numbers are read in the locale's order, and as year, month, day when that order makes no
// date ("14 2 3" is 3 February 2014); a first number of three or more digits is always the year.
bool ResolveThreeNumbers(const LocaleData& locale, const std::vector<const DateToken*>& n, SYSTEMTIME& time) {
  struct Order {
    int year, month, day;
  };
  constexpr Order kYearMonthDay{0, 1, 2};
  Order first = kYearMonthDay;
  if (IsShort(n[0])) {
    if (locale.order == DateOrder::kMonthDayYear) first = {2, 0, 1};
    if (locale.order == DateOrder::kDayMonthYear) first = {2, 1, 0};
  }
  for (const Order& order : {first, kYearMonthDay}) {
    const DateToken* month = n[order.month];
    const DateToken* day = n[order.day];
    if (IsShort(month) && IsShort(day) && StoreDate(FullYear(*n[order.year]), month->value, day->value, time))
      return true;
  }
  return false;
}

// Two numbers are a day of the current year, in the locale's order or, when that makes no date,
// the other way round ("14 1" is 14 January); when neither order does, a month and a year, of the
// month's first day ("2 30" and "30 2" are February 1930).
bool ResolveTwoNumbers(const LocaleData& locale, const DateToken* first, const DateToken* second, SYSTEMTIME& time) {
  const bool day_first = locale.order == DateOrder::kDayMonthYear;
  const DateToken* month = day_first ? second : first;
  const DateToken* day = day_first ? first : second;
  for (int turn = 0; turn < 2; ++turn, std::swap(month, day)) {
    if (IsShort(month) && IsShort(day) && StoreDate(CurrentYear(), month->value, day->value, time)) return true;
  }
  constexpr unsigned kMonths = 12;
  const bool first_is_month = IsShort(first) && first->value >= 1 && first->value <= kMonths;
  month = first_is_month ? first : second;
  const DateToken* year = first_is_month ? second : first;
  if (!IsShort(month)) return false;
  return StoreDate(FullYear(*year), month->value, 1, time);
}

bool ResolveNumbers(const LocaleData& locale, const DateItems& items, SYSTEMTIME& time) {
  // Bare numbers are joined by one kind of separator throughout: "/" (or the locale's), "-", or
  // blanks; a comma does not join them.
  if (items.date_with_commas || (items.date_with_spaces && items.date_separator)) return false;
  const auto& n = items.date_numbers;
  if (n.size() == 3) return ResolveThreeNumbers(locale, n, time);
  if (n.size() != 2) return false;
  return ResolveTwoNumbers(locale, n[0], n[1], time);
}

}  // namespace

bool ResolveDate(const LocaleData& locale, const DateItems& items, SYSTEMTIME& time) {
  return items.month_name ? ResolveWithMonthName(items, time) : ResolveNumbers(locale, items, time);
}

bool ResolveClock(const DateItems& items, SYSTEMTIME& time) {
  if (items.clock.empty() || (items.clock.size() == 1 && !items.marker)) return false;
  unsigned hour = items.clock[0];
  // An hour past noon already says which half of the day it is; the designator then changes nothing.
  if (items.marker && hour <= 12) {
    if (items.marker == 1 && hour == 12) hour = 0;
    if (items.marker == 2 && hour != 12) hour += 12;
  }
  const unsigned minute = items.clock.size() > 1 ? items.clock[1] : 0;
  const unsigned second = items.clock.size() > 2 ? items.clock[2] : 0;
  if (hour > 23 || minute > 59 || second > 59) return false;
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  return true;
}

}  // namespace kx::locale
