/*
 * Checks that dates and times turn into text, and text back into dates, by the rules of a locale.
 * Tests mostly walk a table of cases, and take expected values from Date, which builds them from
 * calendar fields, so that no day numbers need working out by hand. Two pieces of state are shared
 * by the process: the user locale, which LocaleGuard switches for a scope, and the clock, which
 * must be installed before it is set. Outside a guard the tests count on en-US as the user locale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kx/bstr.h"
#include "kx/clock.h"
#include "kx/lasterror.h"
#include "kx/locale.h"
#include "kx/oledate.h"
#include "support/locale_guard.h"
#include "support/com_text.h"

namespace {

// Builds the day count from 30 December 1899, with the time as a fraction: 14:05:09 on that very
// day is 50709 / 86400, about 0.5869. Fields that form no date fail the calling test through
// EXPECT_TRUE.
double Date(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
  SYSTEMTIME t{y, mo, 0, d, h, mi, s, 0};
  double value = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&t, &value));
  return value;
}

// A failure comes back as a marker that no expected text equals, so the caller's comparison fails
// and shows it. The flags stand before the locale here, the other way round from VarBstrFromDate.
std::u16string Text(DATE date, ULONG flags = 0, LCID locale = LOCALE_USER_DEFAULT) {
  BSTR text = nullptr;
  HRESULT hr = VarBstrFromDate(date, locale, flags, &text);
  if (FAILED(hr)) return u"<failed>";
  return kxtest::TakeText(text);
}

struct ParseCase {
  LCID locale;
  const char16_t* text;
  HRESULT hr;
  double expected;  // when hr is S_OK
};

// The refused rows matter as much as the others: a separator foreign to the locale, mixed
// separators, a lone number, a designator without an hour and a time in the middle of a date must
// not be read as something close.
TEST(VarDateFromStr, ReadsTheTextsOfEachLocale) {
  const double mar7 = Date(2014, 3, 7);
  const double mar7_time = Date(2014, 3, 7, 14, 5, 9);
  // Day 41705 plus 50709 / 86400. The rows reach it through month-first, day-first and year-first
  // texts, so 3/7 in en-US and 7/3 in en-GB must meet in one value.
  const ParseCase cases[] = {
      {KX_LCID_EN_US, u"3/7/2014", S_OK, mar7},
      {KX_LCID_EN_US, u"03/07/2014", S_OK, mar7},
      {KX_LCID_EN_US, u"  3/7/2014  ", S_OK, mar7},
      {KX_LCID_EN_US, u"3-7-2014", S_OK, mar7},
      {KX_LCID_EN_US, u"2014-03-07", S_OK, mar7},
      {KX_LCID_EN_US, u"2014/03/07", S_OK, mar7},
      {KX_LCID_EN_US, u"3/7/14", S_OK, mar7},
      {KX_LCID_EN_US, u"3/7/29", S_OK, Date(2029, 3, 7)},
      {KX_LCID_EN_US, u"3/7/30", S_OK, Date(1930, 3, 7)},
      {KX_LCID_EN_US, u"3/7/2014 2:05:09 PM", S_OK, mar7_time},
      {KX_LCID_EN_US, u"3/7/2014 14:05:09", S_OK, mar7_time},
      {KX_LCID_EN_US, u"3/7/2014 2:05:09 pm", S_OK, mar7_time},
      {KX_LCID_EN_US, u"2:05:09 PM 3/7/2014", S_OK, mar7_time},
      {KX_LCID_EN_US, u"3/7/2014 12:00:00 AM", S_OK, mar7},
      {KX_LCID_EN_US, u"3/7/2014 12:30 PM", S_OK, Date(2014, 3, 7, 12, 30)},
      {KX_LCID_EN_US, u"3/7/2014 2 PM", S_OK, Date(2014, 3, 7, 14)},
      {KX_LCID_EN_US, u"3/7/2014 13:00 PM", S_OK, Date(2014, 3, 7, 13)},  // an hour past noon outweighs PM
      {KX_LCID_EN_US, u"3 7 2014", S_OK, mar7},                          // blanks join numbers as "/" does
      {KX_LCID_EN_US, u"March 7, 2014", S_OK, mar7},
      {KX_LCID_EN_US, u"Friday, March 7, 2014", S_OK, mar7},
      {KX_LCID_EN_US, u"7-Mar-2014", S_OK, mar7},
      {KX_LCID_EN_US, u"7 mar. 2014", S_OK, mar7},
      {KX_LCID_EN_US, u"14:05:09", S_OK, Date(1899, 12, 30, 14, 5, 9)},
      {KX_LCID_EN_US, u"12:00:00 AM", S_OK, 0.0},
      {KX_LCID_EN_GB, u"07/03/2014 14:05:09", S_OK, mar7_time},
      {KX_LCID_EN_GB, u"7/3/2014", S_OK, mar7},
      {KX_LCID_DE_DE, u"07.03.2014 14:05:09", S_OK, mar7_time},
      {KX_LCID_DE_DE, u"7. M\u00e4rz 2014", S_OK, mar7},
      {KX_LCID_DE_DE, u"14.3.7", S_OK, Date(2007, 3, 14)},
      // Not dates of the locale: the caller's fallback must run, nothing is guessed.
      {KX_LCID_EN_US, u"14.3.7", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_DE_DE, u"2014/03/07", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"   ", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"abc", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"12", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"12.5", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"2/30/2014", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"13/7/2014", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7/2014 25:00", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7/2014 1:60", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7/2014 1:2:3:4", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7-2014", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7/", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"/3/7", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7/2014 PM", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7/10000", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7/0099", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7/2014 #", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"Smarch 7, 2014", DISP_E_TYPEMISMATCH, 0},
      {KX_LCID_EN_US, u"3/7 14:05 2014", DISP_E_TYPEMISMATCH, 0},
  };
  for (const ParseCase& c : cases) {
    // The text is narrowed unit by unit just for the trace; an umlaut comes out as a single byte
    // there, which does not affect the check.
    SCOPED_TRACE(testing::Message() << std::hex << c.locale << " \""
                                    << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << "\"");
    // No row expects this value, so finding it again after a failure proves that the call wrote
    // nothing.
    DATE value = -12345;
    EXPECT_EQ(VarDateFromStr(c.text, c.locale, 0, &value), c.hr);
    if (c.hr == S_OK) {
      // Times are binary fractions of a day and need not match bit for bit. 1e-9 of a day is less
      // than a tenth of a millisecond, far below the one-second step of the texts.
      EXPECT_NEAR(value, c.expected, 1e-9);
    } else {
      EXPECT_EQ(value, -12345);  // untouched on failure
    }
  }
}

// The same text and arguments give two answers, with only the user locale changed between the
// calls. LOCALE_USER_DEFAULT must therefore be resolved on each call and not remembered from the
// first one.
TEST(VarDateFromStr, DefaultLocaleFollowsTheUserLocale) {
  DATE value = 0;
  EXPECT_EQ(VarDateFromStr(u"14.3.7", LOCALE_USER_DEFAULT, 0, &value), DISP_E_TYPEMISMATCH);
  LocaleGuard german(KX_LCID_DE_DE);
  EXPECT_EQ(VarDateFromStr(u"14.3.7", LOCALE_USER_DEFAULT, 0, &value), S_OK);
  // German reads day, month, year, and the 7 becomes 2007. Midnight dates are whole numbers, so
  // exact equality works here.
  EXPECT_EQ(value, Date(2007, 3, 14));
}

// The fixed clock makes the filled-in year predictable: a year taken from anywhere else would not
// be 2031.
TEST(VarDateFromStr, DateWithoutYearTakesTheCurrentOne) {
  KxInstallTestClock();
  SYSTEMTIME noon{2031, 6, 0, 15, 12, 0, 0, 0};
  ASSERT_TRUE(KxSetTestClockSystemTime(&noon));
  SYSTEMTIME local;
  GetLocalTime(&local);
  DATE value = 0;
  ASSERT_EQ(VarDateFromStr(u"3/7", KX_LCID_EN_US, 0, &value), S_OK);
  EXPECT_EQ(value, Date(local.wYear, 3, 7));
  ASSERT_EQ(VarDateFromStr(u"March 7", KX_LCID_EN_US, 0, &value), S_OK);
  EXPECT_EQ(value, Date(local.wYear, 3, 7));
}

TEST(VarDateFromStr, FlagsKeepOnePartAndArgumentsAreChecked) {
  DATE value = 0;
  ASSERT_EQ(VarDateFromStr(u"3/7/2014 2:05:09 PM", KX_LCID_EN_US, VAR_DATEVALUEONLY, &value), S_OK);
  EXPECT_EQ(value, Date(2014, 3, 7));
  ASSERT_EQ(VarDateFromStr(u"3/7/2014 2:05:09 PM", KX_LCID_EN_US, VAR_TIMEVALUEONLY, &value), S_OK);
  // With the date dropped, the time sits on day 0, 30 December 1899, so the value is the bare
  // fraction.
  EXPECT_NEAR(value, Date(1899, 12, 30, 14, 5, 9), 1e-9);
  // Each flag drops the part the other one keeps, so the pair leaves nothing to return and counts
  // as a bad argument.
  EXPECT_EQ(VarDateFromStr(u"3/7/2014", KX_LCID_EN_US, VAR_DATEVALUEONLY | VAR_TIMEVALUEONLY, &value), E_INVALIDARG);
  EXPECT_EQ(VarDateFromStr(nullptr, KX_LCID_EN_US, 0, &value), E_INVALIDARG);
  EXPECT_EQ(VarDateFromStr(u"3/7/2014", KX_LCID_EN_US, 0, nullptr), E_INVALIDARG);
  // A locale that is neither served nor the user's has an error of its own, distinct from a bad
  // argument and from a text that is no date.
  EXPECT_EQ(VarDateFromStr(u"3/7/2014", 0x040C, 0, &value), DISP_E_UNKNOWNLCID);
}

struct TextCase {
  LCID locale;
  double date;
  ULONG flags;
  const char16_t* text;
};

// Without flags a zero part is left out: midnight hides the time, day 0 hides the date. When both
// are zero the time wins, so 0.0 gives "12:00:00 AM" and not an empty text. VAR_TIMEVALUEONLY
// shows midnight as well, and the year 100 is written without padding.
TEST(VarBstrFromDate, ShortDateAndTimeOfTheLocale) {
  const double mar7 = Date(2014, 3, 7);
  const double mar7_time = Date(2014, 3, 7, 14, 5, 9);
  const TextCase cases[] = {
      {KX_LCID_EN_US, mar7_time, 0, u"3/7/2014 2:05:09 PM"},
      {KX_LCID_EN_US, mar7, 0, u"3/7/2014"},  // midnight shows no time
      {KX_LCID_EN_US, Date(2014, 3, 7, 0, 0, 1), 0, u"3/7/2014 12:00:01 AM"},
      {KX_LCID_EN_US, Date(2014, 3, 7, 12), 0, u"3/7/2014 12:00:00 PM"},
      {KX_LCID_EN_US, Date(1899, 12, 30, 14, 5, 9), 0, u"2:05:09 PM"},  // day 0 shows the time only
      {KX_LCID_EN_US, 0.0, 0, u"12:00:00 AM"},
      {KX_LCID_EN_US, Date(1899, 12, 29), 0, u"12/29/1899"},
      {KX_LCID_EN_US, Date(100, 1, 1), 0, u"1/1/100"},
      {KX_LCID_EN_US, mar7_time, VAR_DATEVALUEONLY, u"3/7/2014"},
      {KX_LCID_EN_US, mar7_time, VAR_TIMEVALUEONLY, u"2:05:09 PM"},
      {KX_LCID_EN_US, mar7, VAR_TIMEVALUEONLY, u"12:00:00 AM"},
      {KX_LCID_EN_US, mar7_time, VAR_FOURDIGITYEARS, u"3/7/2014 2:05:09 PM"},
      {KX_LCID_EN_GB, mar7_time, 0, u"07/03/2014 14:05:09"},
      {KX_LCID_DE_DE, mar7_time, 0, u"07.03.2014 14:05:09"},
      {LOCALE_INVARIANT, mar7_time, 0, u"03/07/2014 14:05:09"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.locale << " " << c.date << " flags " << c.flags);
    EXPECT_EQ(Text(c.date, c.flags, c.locale), c.text);
  }
}

TEST(VarBstrFromDate, RefusesWhatIsNoDate) {
  // A junk pointer that is not null, so the null check below proves that a failing call clears the
  // output.
  BSTR text = reinterpret_cast<BSTR>(1);
  // 2958465 is 31 December 9999, the last day a date can hold; this is the day after.
  EXPECT_EQ(VarBstrFromDate(2958466.0, KX_LCID_EN_US, 0, &text), DISP_E_OVERFLOW);
  EXPECT_EQ(text, nullptr);
  // NaN compares false with both ends of a range, so a check that only looks for values too small
  // or too large would let it through.
  EXPECT_EQ(VarBstrFromDate(NAN, KX_LCID_EN_US, 0, &text), DISP_E_OVERFLOW);
  EXPECT_EQ(VarBstrFromDate(1.0, 0x040C, 0, &text), DISP_E_UNKNOWNLCID);
  EXPECT_EQ(VarBstrFromDate(1.0, KX_LCID_EN_US, VAR_DATEVALUEONLY | VAR_TIMEVALUEONLY, &text), E_INVALIDARG);
  EXPECT_EQ(VarBstrFromDate(1.0, KX_LCID_EN_US, 0, nullptr), E_INVALIDARG);
}

// Every text the locale writes for a date reads back to the same date, in every locale.
TEST(DateTexts, RoundTripInEveryLocale) {
  // Picked for their edges: a midnight whose text has no time, the last second of a year, the
  // first second of a leap day, and the years 2029 and 1930 on either side of the two-digit year
  // split.
  const double dates[] = {Date(2014, 3, 7, 14, 5, 9), Date(2014, 3, 7), Date(1999, 12, 31, 23, 59, 59),
                          Date(2000, 2, 29, 0, 0, 1),  Date(2029, 1, 1, 12), Date(1930, 10, 10, 9, 8, 7)};
  for (LCID locale : {KX_LCID_EN_US, KX_LCID_EN_GB, KX_LCID_DE_DE}) {
    for (double date : dates) {
      SCOPED_TRACE(testing::Message() << std::hex << locale << " " << date);
      const std::u16string text = Text(date, 0, locale);
      DATE back = 0;
      // The reader must get the locale that wrote the text, since en-US and en-GB would swap the 3
      // and the 7.
      ASSERT_EQ(VarDateFromStr(text.c_str(), locale, 0, &back), S_OK);
      EXPECT_NEAR(back, date, 1e-9);
    }
  }
}

struct FtimeCase {
  const char16_t* format;
  const char16_t* text;
};

TEST(Wcsftime, ConversionsUseTheEmulatedLocale) {
  tm t{};
  // These fields count from 1900, from month 0 and from day 0 of the year: 114, 2 and 65 mean
  // 2014, March and "066". The weekday is left at 0, Sunday, yet "Fri" and 5 are expected, so it
  // has to come from the date.
  t.tm_year = 114, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 14, t.tm_min = 5, t.tm_sec = 9, t.tm_yday = 65;
  const FtimeCase cases[] = {
      {u"%c", u"3/7/2014 2:05:09 PM"},
      {u"%x", u"3/7/2014"},
      {u"%X", u"2:05:09 PM"},
      {u"%a %A %b %B", u"Fri Friday Mar March"},
      {u"%d|%H|%I|%j|%m|%M|%p|%S|%w|%y|%Y|%%", u"07|14|02|066|03|05|PM|09|5|14|2014|%"},
      {u"plain", u"plain"},
  };
  char16_t buffer[256];
  for (const FtimeCase& c : cases) {
    SCOPED_TRACE(std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format)));
    const size_t n = wcsftime(buffer, 256, c.format, &t);
    EXPECT_EQ(std::u16string(buffer), c.text);
    // The count leaves out the terminator, unlike the one GetDateFormatW returns.
    EXPECT_EQ(n, std::char_traits<char16_t>::length(c.text));
  }
  LocaleGuard german(KX_LCID_DE_DE);
  // wcsftime takes no locale argument, so the German form can only come from the user locale set
  // above.
  ASSERT_GT(wcsftime(buffer, 256, u"%c", &t), 0u);
  EXPECT_EQ(std::u16string(buffer), u"07.03.2014 14:05:09");
}

TEST(Wcsftime, RefusesWhatItCannotWrite) {
  tm t{};
  t.tm_year = 114, t.tm_mon = 2, t.tm_mday = 7;
  // Filled beforehand so that the zero expected in the first place must have been written by the
  // failing call.
  char16_t buffer[8] = u"xxxxxxx";
  // The date "3/7/2014" alone needs nine places with its terminator, one more than the buffer has.
  EXPECT_EQ(wcsftime(buffer, 8, u"%c", &t), 0u);  // does not fit
  EXPECT_EQ(buffer[0], 0);
  char16_t big[64];
  // An unknown conversion, like a percent sign with nothing after it, refuses the whole call
  // instead of being copied as text.
  EXPECT_EQ(wcsftime(big, 64, u"%Q", &t), 0u);
  EXPECT_EQ(wcsftime(big, 64, u"trailing %", &t), 0u);
  tm bad = t;
  // Months run from 0 to 11, so 12 is the first one past December.
  bad.tm_mon = 12;
  EXPECT_EQ(wcsftime(big, 64, u"%c", &bad), 0u);
  bad = t;
  bad.tm_mday = 31, bad.tm_mon = 1;  // 31 February
  EXPECT_EQ(wcsftime(big, 64, u"%c", &bad), 0u);
  EXPECT_EQ(wcsftime(big, 64, nullptr, &t), 0u);
  EXPECT_EQ(wcsftime(big, 64, u"%c", nullptr), 0u);
}

// The full date-and-time text of a local time reads back to the same date and time.
TEST(Wcsftime, FullTextReadsBackInEveryLocale) {
  tm t{};
  // Day 31 cannot be taken for a month, and the single second keeps the time from being midnight.
  t.tm_year = 99, t.tm_mon = 11, t.tm_mday = 31, t.tm_hour = 0, t.tm_min = 0, t.tm_sec = 1;
  for (LCID locale : {KX_LCID_EN_US, KX_LCID_EN_GB, KX_LCID_DE_DE}) {
    SCOPED_TRACE(testing::Message() << std::hex << locale);
    LocaleGuard guard(locale);
    char16_t buffer[256];
    ASSERT_GT(wcsftime(buffer, 256, u"%c", &t), 0u);
    EXPECT_NE(std::u16string(buffer).find(u"1999"), std::u16string::npos);  // four-digit year
    DATE back = 0;
    // The guard is still in force, so LOCALE_USER_DEFAULT reads with the same locale that wrote
    // the text.
    ASSERT_EQ(VarDateFromStr(buffer, LOCALE_USER_DEFAULT, 0, &back), S_OK);
    EXPECT_NEAR(back, Date(1999, 12, 31, 0, 0, 1), 1e-9);
  }
}

// A null picture asks for the locale's own format, which the flags then choose or alter; otherwise
// the picture alone shapes the text.
struct FormatCase {
  LCID locale;
  DWORD flags;
  const char16_t* picture;
  const char16_t* text;
};

TEST(GetDateFormatW, PicturesAndLocaleFormats) {
  // The weekday field is 0, Sunday, while the rows expect Friday: names must be worked out from
  // year, month and day.
  const SYSTEMTIME t{2014, 3, 0, 7, 14, 5, 9, 0};
  const FormatCase cases[] = {
      {KX_LCID_EN_US, 0, nullptr, u"3/7/2014"},
      {KX_LCID_EN_US, DATE_SHORTDATE, nullptr, u"3/7/2014"},
      {KX_LCID_EN_US, DATE_LONGDATE, nullptr, u"Friday, March 7, 2014"},
      {KX_LCID_DE_DE, DATE_SHORTDATE, nullptr, u"07.03.2014"},
      {KX_LCID_DE_DE, DATE_LONGDATE, nullptr, u"Freitag, 7. M\u00e4rz 2014"},
      {KX_LCID_EN_GB, DATE_SHORTDATE, nullptr, u"07/03/2014"},
      {KX_LCID_EN_US, 0, u"d dd ddd dddd", u"7 07 Fri Friday"},
      {KX_LCID_EN_US, 0, u"M MM MMM MMMM", u"3 03 Mar March"},
      {KX_LCID_EN_US, 0, u"y yy yyy yyyy", u"14 14 2014 2014"},
      {KX_LCID_EN_US, 0, u"'day' d 'o''clock' ''", u"day 7 o'clock '"},
      {KX_LCID_EN_US, 0, u"yyyy-MM-dd hh", u"2014-03-07 hh"},  // time letters are text here
  };
  char16_t buffer[64];
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.locale << " flags " << c.flags);
    const int n = GetDateFormatW(c.locale, c.flags, &t, c.picture, buffer, 64);
    EXPECT_EQ(std::u16string(buffer), c.text);
    // The result counts the terminator: 9 for "3/7/2014".
    EXPECT_EQ(n, static_cast<int>(std::char_traits<char16_t>::length(c.text)) + 1);
  }
}

TEST(GetTimeFormatW, PicturesAndFlags) {
  const SYSTEMTIME t{2014, 3, 0, 7, 14, 5, 9, 0};
  // Hour 0 has to show as 12 with AM on the twelve-hour clock.
  const SYSTEMTIME morning{2014, 3, 0, 7, 0, 7, 0, 0};
  const FormatCase cases[] = {
      {KX_LCID_EN_US, 0, nullptr, u"2:05:09 PM"},
      {KX_LCID_EN_US, TIME_NOSECONDS, nullptr, u"2:05 PM"},
      {KX_LCID_EN_US, TIME_NOMINUTESORSECONDS, nullptr, u"2 PM"},
      {KX_LCID_EN_US, TIME_NOTIMEMARKER, nullptr, u"2:05:09"},
      {KX_LCID_EN_US, TIME_FORCE24HOURFORMAT | TIME_NOTIMEMARKER, nullptr, u"14:05:09"},
      {KX_LCID_DE_DE, 0, nullptr, u"14:05:09"},
      {KX_LCID_EN_US, 0, u"h hh H HH m mm s ss t tt", u"2 02 14 14 5 05 9 09 P PM"},
      {KX_LCID_EN_US, 0, u"HH'h'mm", u"14h05"},
  };
  char16_t buffer[64];
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.locale << " flags " << c.flags);
    // Only success is checked here; the exact count is covered by the date tests.
    EXPECT_GT(GetTimeFormatW(c.locale, c.flags, &t, c.picture, buffer, 64), 0);
    EXPECT_EQ(std::u16string(buffer), c.text);
  }
  ASSERT_GT(GetTimeFormatW(KX_LCID_EN_US, 0, &morning, nullptr, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u"12:07:00 AM");
}

TEST(GetDateFormatW, SizesAndErrors) {
  const SYSTEMTIME t{2014, 3, 0, 7, 14, 5, 9, 0};
  // A null buffer with count 0 asks for the size needed. The same null buffer with count 64 is an
  // error in the table below.
  EXPECT_EQ(GetDateFormatW(KX_LCID_EN_US, 0, &t, nullptr, nullptr, 0), 9);  // "3/7/2014" + terminator
  // Room for the eight characters but not for the terminator, so the call must fail rather than
  // return an unterminated text.
  char16_t small[8];
  // Cleared first, so an error code left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_EQ(GetDateFormatW(KX_LCID_EN_US, 0, &t, nullptr, small, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char16_t exact[9];
  EXPECT_EQ(GetDateFormatW(KX_LCID_EN_US, 0, &t, nullptr, exact, 9), 9);

  struct ErrorCase {
    LCID locale;
    DWORD flags;
    const SYSTEMTIME* time;
    const char16_t* picture;
    char16_t* buffer;
    int count;
    DWORD error;
  };
  // 2014 is no leap year, so 29 February does not exist.
  const SYSTEMTIME bad_day{2014, 2, 0, 29, 0, 0, 0, 0};
  char16_t buffer[64];
  // Each row spoils one thing in an otherwise valid call. The last three are flag errors: two
  // formats at once, a format together with a picture, and a bit the function does not accept.
  const ErrorCase cases[] = {
      {0x040C, 0, &t, nullptr, buffer, 64, ERROR_INVALID_PARAMETER},
      {KX_LCID_EN_US, 0, &bad_day, nullptr, buffer, 64, ERROR_INVALID_PARAMETER},
      {KX_LCID_EN_US, 0, &t, nullptr, nullptr, 64, ERROR_INVALID_PARAMETER},
      {KX_LCID_EN_US, 0, &t, nullptr, buffer, -1, ERROR_INVALID_PARAMETER},
      {KX_LCID_EN_US, DATE_SHORTDATE | DATE_LONGDATE, &t, nullptr, buffer, 64, ERROR_INVALID_FLAGS},
      {KX_LCID_EN_US, DATE_SHORTDATE, &t, u"d", buffer, 64, ERROR_INVALID_FLAGS},
      {KX_LCID_EN_US, 0x100, &t, nullptr, buffer, 64, ERROR_INVALID_FLAGS},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error << " flags " << c.flags);
    SetLastError(0);
    EXPECT_EQ(GetDateFormatW(c.locale, c.flags, c.time, c.picture, c.buffer, c.count), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Hours end at 23; 24 is refused and not carried into the next day.
  const SYSTEMTIME bad_time{2014, 3, 0, 7, 24, 0, 0, 0};
  SetLastError(0);
  EXPECT_EQ(GetTimeFormatW(KX_LCID_EN_US, 0, &bad_time, nullptr, buffer, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(GetTimeFormatW(KX_LCID_EN_US, 0x100, &t, nullptr, buffer, 64), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(GetDateFormatW, NullTimeMeansNow) {
  KxInstallTestClock();
  SYSTEMTIME noon{2031, 6, 0, 15, 12, 0, 0, 0};
  ASSERT_TRUE(KxSetTestClockSystemTime(&noon));
  SYSTEMTIME local;
  GetLocalTime(&local);
  char16_t now_text[64], local_text[64];
  // The test clock stands still, so this call and GetLocalTime above see the same moment and the
  // texts can be compared directly.
  ASSERT_GT(GetDateFormatW(KX_LCID_EN_US, 0, nullptr, nullptr, now_text, 64), 0);
  ASSERT_GT(GetDateFormatW(KX_LCID_EN_US, 0, &local, nullptr, local_text, 64), 0);
  EXPECT_EQ(std::u16string(now_text), std::u16string(local_text));
  EXPECT_NE(std::u16string(now_text).find(u"2031"), std::u16string::npos);
}

TEST(Locale, SettingAndDefaults) {
  EXPECT_EQ(GetUserDefaultLCID(), KX_LCID_EN_US);
  EXPECT_EQ(GetSystemDefaultLCID(), KX_LCID_EN_US);
  // Placeholders such as LOCALE_USER_DEFAULT cannot be the setting they refer to. 0x00100409 has
  // the en-US id in its low half, so the extra high bit must cause a refusal and not be masked
  // off.
  for (LCID invalid : {LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, LOCALE_NEUTRAL, 0x00100409u, 0x0000C00u}) {
    EXPECT_FALSE(KxSetUserLocale(invalid)) << std::hex << invalid;
    // A refused call leaves the earlier setting in place.
    EXPECT_EQ(GetUserDefaultLCID(), KX_LCID_EN_US);
  }
  {
    LocaleGuard guard(KX_LCID_EN_GB);
    EXPECT_EQ(GetUserDefaultLCID(), KX_LCID_EN_GB);
  }
}

// A locale without tables of its own is the user locale by its id and speaks with en-US texts.
TEST(Locale, LocaleWithoutTablesUsesEnUsTexts) {
  LocaleGuard guard(0x0411);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
  // The system default follows the user setting; the two are not kept apart.
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0411u);
  SYSTEMTIME time{};
  time.wYear = 2014;
  time.wMonth = 3;
  time.wDay = 7;
  char16_t buffer[64];
  // The id is served here only because the guard made it the user's locale; the call below reaches
  // the same texts through LOCALE_USER_DEFAULT.
  ASSERT_GT(GetDateFormatW(0x0411, 0, &time, nullptr, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u"3/7/2014");
  ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u"3/7/2014");
  // Another locale without tables is not served while it is not the user's.
  EXPECT_EQ(GetDateFormatW(0x0412, 0, &time, nullptr, buffer, 64), 0);
}

}  // namespace
