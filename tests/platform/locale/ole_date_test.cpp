/*
 * Checks the conversion between OLE dates, which are doubles counting days from 30 December 1899,
 * and SYSTEMTIME fields, in both directions. A table pairs values with their calendar fields and
 * runs each pair both ways. The other tests cover rounding to whole seconds, the limits of the
 * years 100 to 9999, null arguments and the ignored milliseconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kx/oledate.h"

namespace {

// The third SYSTEMTIME member is the day of the week, ahead of the day. It stays 0 here, so the
// conversion to a date must work without a correct weekday.
SYSTEMTIME Fields(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
  return SYSTEMTIME{y, mo, 0, d, h, mi, s, 0};
}

struct DateCase {
  double value;
  SYSTEMTIME fields;
  WORD day_of_week;
  bool canonical = true;  // the value SystemTimeToVariantTime gives for these fields
};

// Below zero the whole part counts days backwards while the fraction still runs forwards from
// midnight: -1.25 is day -1, 29 December, plus 0.25 of a day, 06:00.
TEST(OleDate, ValuesAndTheirCalendarFields) {
  const DateCase cases[] = {
      {0.0, Fields(1899, 12, 30), 6},
      {1.0, Fields(1899, 12, 31), 0},
      {2.5, Fields(1900, 1, 1, 12), 1},
      {-1.25, Fields(1899, 12, 29, 6), 5},
      {-0.25, Fields(1899, 12, 30, 6), 6, false},  // the same time as 0.25
      {41705.0, Fields(2014, 3, 7), 5},
      {41705.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0, Fields(2014, 3, 7, 14, 5, 9), 5},
      {36526.0, Fields(2000, 1, 1), 6},
      {-657434.0, Fields(100, 1, 1), 5},
      {2958465.0 + 86399 / 86400.0, Fields(9999, 12, 31, 23, 59, 59), 5},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.value);
    SYSTEMTIME t{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.value, &t));
    EXPECT_EQ(t.wYear, c.fields.wYear);
    EXPECT_EQ(t.wMonth, c.fields.wMonth);
    EXPECT_EQ(t.wDay, c.fields.wDay);
    EXPECT_EQ(t.wHour, c.fields.wHour);
    EXPECT_EQ(t.wMinute, c.fields.wMinute);
    EXPECT_EQ(t.wSecond, c.fields.wSecond);
    EXPECT_EQ(t.wMilliseconds, 0);
    EXPECT_EQ(t.wDayOfWeek, c.day_of_week);
    double back = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&c.fields, &back));
    // Day 0 has two spellings of one time, -0.25 and 0.25, and the way back gives the positive
    // one, hence the flipped sign. The tolerance of 1e-9 day is under 0.1 ms, far below one
    // second.
    EXPECT_NEAR(back, c.canonical ? c.value : -c.value, 1e-9);
  }
}

TEST(OleDate, TimesRoundToTheNearestSecond) {
  SYSTEMTIME t{};
  // 59.6 seconds round to 60, which must carry into the minute instead of showing as second 60.
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 + 59.6 / 86400.0, &t));
  EXPECT_EQ(t.wMinute, 1);
  EXPECT_EQ(t.wSecond, 0);
  // Just before midnight rounds into the next day, also below zero.
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 + 86399.7 / 86400.0, &t));
  EXPECT_EQ(t.wDay, 1);
  EXPECT_EQ(t.wMonth, 1);
  EXPECT_EQ(t.wYear, 1900);
  EXPECT_EQ(t.wHour, 0);
  ASSERT_TRUE(VariantTimeToSystemTime(-1.0 - 86399.7 / 86400.0, &t));
  // Day -1 is 29 December, so the carry leads forward in time to the 30th, not to the next lower
  // day number.
  EXPECT_EQ(t.wDay, 30);
  EXPECT_EQ(t.wMonth, 12);
  EXPECT_EQ(t.wHour, 0);
}

TEST(OleDate, OutOfRangeIsRefused) {
  SYSTEMTIME t{};
  // The first two values lie one whole day outside each end: 31 December 99 and 1 January 10000.
  for (double bad : {-657435.0, 2958466.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(VariantTimeToSystemTime(bad, &t));
  }
  // The last second of 9999 rounds up into year 10000.
  EXPECT_FALSE(VariantTimeToSystemTime(2958465.0 + 86399.9 / 86400.0, &t));
  EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));

  double value = 0;
  // Each entry breaks one field and keeps the rest valid. 2014 is no leap year, so 29 February
  // fails here and passes for 2012 below.
  const SYSTEMTIME bad_fields[] = {Fields(99, 12, 31),       Fields(10000, 1, 1),     Fields(2014, 0, 1),
                                   Fields(2014, 13, 1),      Fields(2014, 2, 29),     Fields(2014, 4, 31),
                                   Fields(2014, 1, 0),       Fields(2014, 1, 1, 24),  Fields(2014, 1, 1, 0, 60),
                                   Fields(2014, 1, 1, 0, 0, 60)};
  for (const SYSTEMTIME& f : bad_fields) {
    SCOPED_TRACE(testing::Message() << f.wYear << "-" << f.wMonth << "-" << f.wDay << " " << f.wHour << ":"
                                    << f.wMinute << ":" << f.wSecond);
    EXPECT_FALSE(SystemTimeToVariantTime(&f, &value));
  }
  const SYSTEMTIME leap = Fields(2012, 2, 29);
  EXPECT_TRUE(SystemTimeToVariantTime(&leap, &value));
  EXPECT_FALSE(SystemTimeToVariantTime(&leap, nullptr));
}

TEST(OleDate, MillisecondsAreIgnored) {
  SYSTEMTIME with_ms = Fields(2014, 3, 7, 1, 2, 3);
  with_ms.wMilliseconds = 999;
  double a = 0, b = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&with_ms, &a));
  with_ms.wMilliseconds = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&with_ms, &b));
  // Exact equality is intended: 999 ms must neither add a fraction nor round the second up.
  EXPECT_EQ(a, b);
}

}  // namespace
