// The run time's ctime text: fixed English names, two-digit day, four-digit year, closing line
// break; no text for a time the run time could not write.
#include <gtest/gtest.h>

#include <string>

#include "kx/clock.h"
#include "kx/ctime_text.h"
#include "support/locale_guard.h"

namespace {

// The weekday comes last here although SYSTEMTIME keeps it third, before the day. Left out it is
// 0, Sunday, so a row such as 2 January 1980, a Wednesday, already carries a wrong weekday.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD dayOfWeek = 0) {
  return SYSTEMTIME{year, month, dayOfWeek, day, hour, minute, second, 0};
}

TEST(KxCTimeText, WritesTheRunTimeForm) {
  struct Case {
    SYSTEMTIME time;
    const char16_t* text;
  };
  const Case cases[] = {
      {Time(1980, 1, 2, 2, 3, 55), u"Wed Jan 02 02:03:55 1980\n"},
      {Time(2000, 2, 29, 23, 59, 59), u"Tue Feb 29 23:59:59 2000\n"},
      {Time(1999, 12, 31, 0, 0, 0), u"Fri Dec 31 00:00:00 1999\n"},
      {Time(2024, 3, 10, 12, 7, 9), u"Sun Mar 10 12:07:09 2024\n"},
      {Time(2031, 6, 15, 9, 30, 1), u"Sun Jun 15 09:30:01 2031\n"},
      {Time(1, 1, 1, 0, 0, 0), u"Mon Jan 01 00:00:00 0001\n"},
      {Time(9999, 12, 31, 23, 59, 59), u"Fri Dec 31 23:59:59 9999\n"},
      // The day of the week comes from the date, not from the record's own field.
      {Time(1980, 1, 2, 2, 3, 55, 5), u"Wed Jan 02 02:03:55 1980\n"},
  };
  for (const Case& c : cases) {
    const std::u16string text = KxCTimeText(c.time);
    EXPECT_EQ(text, c.text);
    // 3 + 1 + 3 + 1 + 2 + 1 + 8 + 1 + 4 + 1: the fields have fixed widths, so the year 1 is
    // written 0001 and the size stays 25 with the line break.
    EXPECT_EQ(text.size(), 25u);
  }
}

TEST(KxCTimeText, NoTextForATimeThatCannotBeWritten) {
  // Each row breaks a single field, at the first value past its range or at a zero. 29 February
  // fails because 2001 is no leap year, and second 60 is refused too.
  const SYSTEMTIME refused[] = {
      Time(0, 1, 1, 0, 0, 0),     Time(10000, 1, 1, 0, 0, 0), Time(2001, 2, 29, 0, 0, 0),
      Time(2024, 13, 1, 0, 0, 0), Time(2024, 0, 1, 0, 0, 0),  Time(2024, 4, 31, 0, 0, 0),
      Time(2024, 1, 0, 0, 0, 0),  Time(2024, 1, 1, 24, 0, 0), Time(2024, 1, 1, 0, 60, 0),
      Time(2024, 1, 1, 0, 0, 60),
  };
  for (const SYSTEMTIME& time : refused)
    EXPECT_EQ(KxCTimeText(time), u"") << time.wYear << "-" << time.wMonth << "-" << time.wDay << " " << time.wHour
                                      << ":" << time.wMinute << ":" << time.wSecond;
}

TEST(KxCTimeText, NamesDoNotFollowTheUserLocale) {
  // German would write Mi, Mai and Okt, so the two dates below would show a locale that leaked
  // into the names.
  LocaleGuard german(KX_LCID_DE_DE);
  EXPECT_EQ(KxCTimeText(Time(2024, 5, 1, 8, 0, 0)), u"Wed May 01 08:00:00 2024\n");
  EXPECT_EQ(KxCTimeText(Time(2024, 10, 27, 8, 0, 0)), u"Sun Oct 27 08:00:00 2024\n");
}

TEST(KxCTimeText, CurrentTimeComesFromThePlatformClock) {
  KxInstallTestClock();
  SYSTEMTIME noon = Time(2031, 6, 15, 12, 0, 0);
  ASSERT_TRUE(KxSetTestClockSystemTime(&noon));
  // The expected text is built from the local time, so the test holds in whatever time zone it
  // runs.
  SYSTEMTIME local{};
  GetLocalTime(&local);
  const std::u16string now = KxCurrentCTimeText();
  EXPECT_EQ(now, KxCTimeText(local));
  // The year starts at offset 20, after weekday, month, day and time with their blanks.
  EXPECT_EQ(now.substr(20), u"2031\n");
  // 61000 milliseconds are one minute and one second, which the two field increments below repeat
  // by hand.
  KxAdvanceTestClock(61000);  // the clock stands still until moved
  SYSTEMTIME later = local;
  later.wMinute += 1;
  later.wSecond += 1;
  EXPECT_EQ(KxCurrentCTimeText(), KxCTimeText(later));
}

}  // namespace
