/*
 * Finds and numbers user-defined fields by plain text work without shared state. For a new field,
 * the numbers read from existing columns lead to the lowest free one, from which the column name
 * and then a default label are made.
 */
#include "customization/user_field_names.h"

#include <algorithm>

namespace Global {

namespace {

bool StartsWithNoCase(const CBstr& text, const CBstr& start) {
  if (text.GetLength() < start.GetLength()) return false;
  return text.Left(start.GetLength()).CompareNoCase(start.GetString()) == 0;
}

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

}  // namespace

const WCHAR* UserFieldToken(bool templateProject) { return templateProject ? u"_USER_TEMPLATE_" : u"_USER_"; }

// Uppercases a copy because the tokens are in capitals. The search starts at index 1, so a column
// that begins with the token has no prefix and gives -1.
int UserTokenPosition(const CBstr& column, const WCHAR* token) {
  CBstr upper(column);
  upper.MakeUpper();
  const int at = upper.Find(token, 1);
  return at > 0 ? at : -1;
}

// For "RQ_USER_07" the token is at 2, the digits start at 8 and the result is 7. Larger numbers
// stop at 0x7FFFFFFF instead of overflowing.
LONG UserFieldNumber(const CBstr& column, int tokenPosition, const WCHAR* token) {
  if (tokenPosition < 0) return 0;
  const WCHAR* digits = column.GetString() + tokenPosition + lstrlenW(token);
  long long value = 0;
  for (; IsDigit(*digits); ++digits) {
    value = value * 10 + (*digits - u'0');
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<LONG>(value);
}

// Sorting lets the first gap end the walk: 5, 1, 2 gives 3. Duplicates and zeros don't move
// reached.
LONG LowestFreeUserFieldNumber(std::vector<LONG> used) {
  std::sort(used.begin(), used.end());
  LONG reached = 0;
  for (LONG number : used) {
    if (number > reached + 1) break;
    reached = std::max(reached, number);
  }
  return reached + 1;
}

CBstr UserFieldColumnName(const CBstr& prefix, LONG number, bool templateProject) {
  CBstr name;
  if (templateProject)
    name.Format(number < 10 ? u"%s_USER_TEMPLATE_0%d" : u"%s_USER_TEMPLATE_%d", prefix.GetString(), number);
  else
    name.Format(number < 10 ? u"%s_USER_0%d" : u"%s_USER_%d", prefix.GetString(), number);
  return name;
}

// With labels "A" and "A(4)", column "A" gives "A(5)". A label "AB" also counts as taken, giving
// "A(1)".
CBstr DefaultUserFieldLabel(const CBstr& column, const std::vector<CBstr>& activeLabels) {
  bool taken = false;
  LONG largest = 0;
  for (const CBstr& label : activeLabels) {
    if (!StartsWithNoCase(label, column)) continue;
    taken = true;
    const WCHAR* rest = label.GetString() + column.GetLength();
    if (*rest != u'(' || !IsDigit(rest[1])) continue;
    long long value = 0;
    ++rest;
    for (; IsDigit(*rest) && value <= 0x7FFFFFFF; ++rest) value = value * 10 + (*rest - u'0');
    // The upper limit leaves room for the 1 added below.
    if (*rest != u')' || rest[1] != 0 || value > 0x7FFFFFFE) continue;
    largest = std::max(largest, static_cast<LONG>(value));
  }
  if (!taken) return column;
  CBstr label;
  label.Format(u"%s(%d)", column.GetString(), largest + 1);
  return label;
}

}  // namespace Global
