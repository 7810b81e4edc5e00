/*
 * Checks comparing, parsing and formatting of dates held as DATE, a count of days with the time as
 * fraction. At builds the expected values from calendar fields, and LocaleGuard sets the locale in
 * which texts are read.
 */
#include "text/date_texts.h"

#include <gtest/gtest.h>

#include "kx/oledate.h"
#include "support/locale_guard.h"

namespace {

DATE At(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
  SYSTEMTIME fields{};
  fields.wYear = year;
  fields.wMonth = month;
  fields.wDay = day;
  fields.wHour = hour;
  fields.wMinute = minute;
  fields.wSecond = second;
  DATE value = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&fields, &value));
  return value;
}

// Under US rules 10:00 is later than 9:00, though plain text order would say otherwise. Two texts
// that are no dates compare as equal.
TEST(DateTextsTest, ComparesDatesAndPutsNonDatesFirst) {
  LocaleGuard locale(KX_LCID_EN_US);
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t expected;
  } cases[] = {
      {u"3/5/2024", u"3/6/2024", -1},
      {u"3/6/2024", u"3/5/2024", 1},
      {u"3/5/2024", u"3/5/2024", 0},
      {u"x", u"3/5/2024", -1},
      {u"3/5/2024", u"x", 1},
      {u"x", u"y", 0},
      {u"3/5/2024 10:00", u"3/5/2024 9:00", 1},
      {u"", u"3/5/2024", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareDateTimeStr(c.a, c.b), c.expected)
        << testing::PrintToString(std::u16string(c.a)) << " vs " << testing::PrintToString(std::u16string(c.b));
}

TEST(DateTextsTest, ParsesInTheUserLocaleAndLeavesTheValueOnFailure) {
  // A marker value that none of the parsed dates equals, so a failed parse that writes to it
  // shows.
  DATE value = 42.5;
  {
    LocaleGuard locale(KX_LCID_EN_US);
    EXPECT_FALSE(TryParseDateTime(u"x", &value));
    EXPECT_EQ(value, 42.5);
    ASSERT_TRUE(TryParseDateTime(u"3/5/2024", &value));
    EXPECT_EQ(value, At(2024, 3, 5));
  }
  {
    LocaleGuard locale(KX_LCID_DE_DE);
    value = 42.5;
    ASSERT_TRUE(TryParseDateTime(u"05.03.2024", &value));
    EXPECT_EQ(value, At(2024, 3, 5));
    value = 42.5;
    // The US form is refused under the German locale, not read with day and month swapped.
    EXPECT_FALSE(TryParseDateTime(u"3/5/2024", &value));
    EXPECT_EQ(value, 42.5);
  }
}

TEST(DateTextsTest, FormatsTimeOfDayWithoutMilliseconds) {
  const double second = 1.0 / 86400.0;
  // Part seconds are cut, not rounded: 7.6 seconds stay 07, and 23:59:59.999 does not become
  // midnight.
  EXPECT_EQ(FormatTimeHMS(At(2026, 3, 14, 9, 5, 7) + 0.6 * second), u"09:05:07");
  EXPECT_EQ(FormatTimeHMS(At(2026, 3, 14, 9, 5, 7)), u"09:05:07");
  EXPECT_EQ(FormatTimeHMS(At(2026, 3, 14, 23, 59, 59) + 0.999 * second), u"23:59:59");
  EXPECT_EQ(FormatTimeHMS(0.5), u"12:00:00");
  // Far beyond the range of DATE, so the text is empty.
  EXPECT_EQ(FormatTimeHMS(1e10), u"");
}

TEST(DateTextsTest, FormatsMonthDayYear) {
  EXPECT_EQ(FormatDateMDY(At(2026, 3, 14, 18)), u"3/14/2026");
  EXPECT_EQ(FormatDateMDY(At(2026, 11, 1)), u"11/1/2026");
  // 1900, 1915 and 1929 come out a century later, while 1930 and 1899 keep their year.
  EXPECT_EQ(FormatDateMDY(At(1915, 7, 4)), u"7/4/2015");
  EXPECT_EQ(FormatDateMDY(At(1900, 1, 1)), u"1/1/2000");
  EXPECT_EQ(FormatDateMDY(At(1929, 12, 31)), u"12/31/2029");
  EXPECT_EQ(FormatDateMDY(At(1930, 1, 2)), u"1/2/1930");
  // Day zero with a time of noon holds no date, so nothing is shown; -0.5 means the same moment.
  EXPECT_EQ(FormatDateMDY(0.5), u"");
  EXPECT_EQ(FormatDateMDY(-0.5), u"");
  EXPECT_EQ(FormatDateMDY(At(1899, 12, 29)), u"12/29/1899");
}

}  // namespace
