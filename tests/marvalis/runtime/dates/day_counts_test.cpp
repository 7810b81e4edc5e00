// Whole days between dates.
#include <gtest/gtest.h>

#include "date_test_support.h"
#include "kx/clock.h"
#include "runtime/dates/day_counts.h"

namespace {

// Each pair runs through both forms, the DATE one and the SYSTEMTIME one, so the two must agree.
// The fraction is cut off, not rounded down: 49 hours back is about -2.04 days and gives -2, where
// a floor would give -3.
TEST(DayCountsTest, WholeDaysTruncatedTowardZero) {
  struct Case {
    DATE from;
    DATE to;
    LONG days;
  } cases[] = {
      {MakeDate(2014, 3, 7, 10), MakeDate(2014, 3, 8, 9), 0},  // 23 hours
      {MakeDate(2014, 3, 7, 10), MakeDate(2014, 3, 8, 10), 1},
      {MakeDate(2014, 3, 8, 9), MakeDate(2014, 3, 7, 10), 0},
      {MakeDate(2014, 3, 9, 10), MakeDate(2014, 3, 7, 9), -2},  // 49 hours back
      {MakeDate(2014, 3, 8, 10), MakeDate(2014, 3, 7, 9), -1},  // 25 hours back
      {MakeDate(2012, 2, 28), MakeDate(2012, 3, 1), 2},          // leap day
      {MakeDate(2000, 1, 1), MakeDate(2001, 1, 1), 366},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Global::DaysBetweenDates(c.from, c.to), c.days);
    EXPECT_EQ(Global::DaysBetween(Fields(c.from), Fields(c.to)), c.days);
  }
}

TEST(DayCountsTest, UnconvertibleDatesGiveTheMarker) {
  // A billion days lies far outside the range of an OLE date, in either direction. The marker is
  // the positive LONG 65535, not -1.
  EXPECT_EQ(Global::DaysBetweenDates(1e9, MakeDate(2014, 3, 7)), 0xFFFF);
  EXPECT_EQ(Global::DaysBetweenDates(MakeDate(2014, 3, 7), -1e9), 0xFFFF);
  EXPECT_EQ(Global::DaysFromNow(1e9), 0xFFFF);
  SYSTEMTIME bad = Fields(MakeDate(2014, 3, 7));
  // The other fields stay valid, so month 13 alone makes the conversion fail.
  bad.wMonth = 13;
  EXPECT_EQ(Global::DaysBetween(bad, Fields(MakeDate(2014, 3, 7))), 0xFFFF);
}

TEST(DayCountsTest, DaysFromNowCountsFromTheLocalTime) {
  KxInstallTestClock();  // time stands still while the test reads it
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  now.wMilliseconds = 0;
  DATE today = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&now, &today));
  // The offsets have fractions to show the cut toward zero on both sides of now: 3.5 gives 3 and
  // -2.25 gives -2.
  EXPECT_EQ(Global::DaysFromNow(today + 3.5), 3);
  EXPECT_EQ(Global::DaysFromNow(today - 2.25), -2);
  EXPECT_EQ(Global::DaysFromNow(today + 0.5), 0);
  KxUninstallTestClock();
}

}  // namespace
