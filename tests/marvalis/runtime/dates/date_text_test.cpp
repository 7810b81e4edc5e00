// Date texts read into OLE dates, and server date-time texts shown in the locale.
#include <gtest/gtest.h>

#include "date_test_support.h"
#include "runtime/dates/date_text.h"
#include "runtime/dates/server_date.h"

namespace {

VARIANT Marker() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 4242;
  return v;
}

struct TextDateCase {
  LCID locale;
  const char16_t* text;
  HRESULT expected;
  int year, month, day;  // year 0: result untouched
};

TEST(TextToVariantDateTest, LocaleFirstThenTheThreeNumberForms) {
  const TextDateCase cases[] = {
      {KX_LCID_EN_US, u"3/7/2014", S_OK, 2014, 3, 7},
      {KX_LCID_EN_US, u"March 7, 2014", S_OK, 2014, 3, 7},
      // en-US cannot read dots: year.month.day with the year counted from 1900.
      {KX_LCID_EN_US, u"14.3.7", S_OK, 1914, 3, 7},
      {KX_LCID_EN_US, u"2014.3.7", S_OK, 2014, 3, 7},
      // month\day\year
      {KX_LCID_EN_US, u"3\\7\\2014", S_OK, 2014, 3, 7},
      {KX_LCID_EN_US, u"3\\7\\99", S_OK, 1999, 3, 7},
      // de-DE cannot read slashes: year/month/day as it is.
      {KX_LCID_DE_DE, u"2014/03/07", S_OK, 2014, 3, 7},
      {KX_LCID_DE_DE, u"7.3.2014", S_OK, 2014, 3, 7},
      // No date at all, and three numbers that make no date: reported, nothing made up.
      {KX_LCID_EN_US, u"not a date", S_FALSE, 0, 0, 0},
      {KX_LCID_EN_US, u"2014.13.40", S_FALSE, 0, 0, 0},
      {KX_LCID_EN_US, u"3\\7", S_FALSE, 0, 0, 0},
      // Blank texts change nothing and answer the caller's code.
      {KX_LCID_EN_US, u"", S_OK, 0, 0, 0},
      {KX_LCID_EN_US, u"   ", S_OK, 0, 0, 0},
  };
  int index = 0;
  for (const TextDateCase& c : cases) {
    SCOPED_TRACE(index++);
    LocaleScope locale(c.locale);
    VARIANT result = Marker();
    EXPECT_EQ(Global::TextToVariantDate(c.text, result), c.expected);
    if (c.year == 0) {
      EXPECT_EQ(result.vt, VT_I4);
      EXPECT_EQ(result.lVal, 4242);
      continue;
    }
    ASSERT_EQ(result.vt, VT_DATE);
    SYSTEMTIME t = Fields(result.date);
    EXPECT_EQ(t.wYear, c.year);
    EXPECT_EQ(t.wMonth, c.month);
    EXPECT_EQ(t.wDay, c.day);
  }
}

// A client's date with blanks between its numbers and a time with a one-letter day half are read
// by the locale's conversion itself, not by the three-number fallbacks.
TEST(TextToVariantDateTest, BlankSeparatedDatesAndOneLetterDayHalves) {
  struct Case {
    const char16_t* text;
    DATE expected;
  } cases[] = {
      {u"1 2 2027", MakeDate(2027, 1, 2)},
      {u"12:59 p", 779.0 / 1440},  // 12:59 PM on day 0
      {u"12:59 a", 59.0 / 1440},
      {u"1 2 2027 12:59 p", MakeDate(2027, 1, 2, 12, 59)},
      {u"13:00 AM", 13.0 / 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.text));
    VARIANT result = Marker();
    EXPECT_EQ(Global::TextToVariantDate(c.text, result, 3), 3);  // read: the caller's code
    ASSERT_EQ(result.vt, VT_DATE);
    EXPECT_NEAR(result.date, c.expected, 1e-9);
  }
}

TEST(TextToVariantDateTest, AnswersTheCodeItWasGiven) {
  VARIANT result = Marker();
  EXPECT_EQ(Global::TextToVariantDate(u"3/7/2014", result, KX_HR(0x80004005u)), KX_HR(0x80004005u));
  EXPECT_EQ(result.vt, VT_DATE);
  VARIANT blank = Marker();
  EXPECT_EQ(Global::TextToVariantDate(u" ", blank, 7), 7);
  EXPECT_EQ(Global::TextToVariantDate(nullptr, blank, 7), 7);
  EXPECT_EQ(blank.vt, VT_I4);
}

TEST(ServerDateTimeTest, LocalTextReadsBackToTheSameDate) {
  struct Case {
    LCID locale;
    const char16_t* server;
    const char16_t* local;  // null: only the round trip is checked
    DATE date;
  } cases[] = {
      {KX_LCID_EN_US, u"2014-3-7 14:5:9", u"3/7/2014 2:05:09 PM", MakeDate(2014, 3, 7, 14, 5, 9)},
      {KX_LCID_EN_US, u"2024-01-05 00:00:00", nullptr, MakeDate(2024, 1, 5)},
      {KX_LCID_EN_US, u"1999-12-31 23:59:59", nullptr, MakeDate(1999, 12, 31, 23, 59, 59)},
      {KX_LCID_EN_GB, u"2014-03-07 14:05:09", nullptr, MakeDate(2014, 3, 7, 14, 5, 9)},
      {KX_LCID_DE_DE, u"2014-03-07 14:05:09", nullptr, MakeDate(2014, 3, 7, 14, 5, 9)},
      {KX_LCID_DE_DE, u"2020-02-29 12:00:00", nullptr, MakeDate(2020, 2, 29, 12)},
  };
  for (const Case& c : cases) {
    LocaleScope locale(c.locale);
    CBstr local(u"before");
    ASSERT_EQ(Global::ServerDateTimeToLocalText(c.server, local), 0);
    if (c.local) {
      EXPECT_EQ(std::u16string(local.GetString()), c.local);
    }
    DATE back = 0;
    ASSERT_EQ(VarDateFromStr(local.GetString(), LOCALE_USER_DEFAULT, 0, &back), S_OK);
    EXPECT_DOUBLE_EQ(back, c.date);

    VARIANT value = Marker();
    EXPECT_EQ(Global::ServerDateTimeToVariant(c.server, value), 0);
    ASSERT_EQ(value.vt, VT_DATE);
    EXPECT_DOUBLE_EQ(value.date, c.date);
  }
}

TEST(ServerDateTimeTest, UnreadableTextsAreReportedNotInvented) {
  const char16_t* texts[] = {
      u"garbage",
      u"2014-03-07",            // date only: fewer than six fields
      u"2014-02-30 10:00:00",   // no such day
      u"2014-13-01 10:00:00",   // no such month
      u"2014-03-07 24:00:00",   // no such hour
      u"2014-03-07 10:61:00",
      u"-5-03-07 10:00:00",
  };
  for (const char16_t* text : texts) {
    CBstr local(u"untouched");
    EXPECT_EQ(Global::ServerDateTimeToLocalText(text, local), 1);
    EXPECT_EQ(std::u16string(local.GetString()), u"untouched");

    // The VARIANT form hands the server text back unchanged.
    VARIANT value = Marker();
    EXPECT_EQ(Global::ServerDateTimeToVariant(text, value), 1);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(Text(value.bstrVal), text);
    VariantClear(&value);
  }
}

TEST(ServerDateTimeTest, BlankTextAnswersTheCode) {
  CBstr local(u"untouched");
  EXPECT_EQ(Global::ServerDateTimeToLocalText(u"", local, 5), 5);
  EXPECT_EQ(Global::ServerDateTimeToLocalText(nullptr, local, 5), 5);
  EXPECT_EQ(std::u16string(local.GetString()), u"untouched");
  // A negative code passes through and leaves the VARIANT alone.
  VARIANT value = Marker();
  EXPECT_EQ(Global::ServerDateTimeToVariant(u" ", value, KX_HR(0x80004005u)), KX_HR(0x80004005u));
  EXPECT_EQ(value.vt, VT_I4);
}

}  // namespace
