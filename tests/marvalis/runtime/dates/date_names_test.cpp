// Date and time names of OLE dates, and the split of a VARIANT date into its fields.
#include <gtest/gtest.h>

#include "date_test_support.h"
#include "kx/errorinfo.h"
#include "runtime/dates/date_names.h"

namespace {

// Mode 0 gives the time with colons and the day with its year; mode 1 uses dashes and leaves the
// year out. Other modes, here 2 and -1, still succeed and give empty strings, not null pointers.
TEST(DateAndTimeNamesTest, ModesGiveTheirTextsWithoutLeadingZeros) {
  struct Case {
    DATE date;
    int mode;
    const char16_t* time;
    const char16_t* day;
  } cases[] = {
      {MakeDate(2014, 3, 7, 14, 5, 9), 0, u"14:5:9", u"3/7/2014"},
      {MakeDate(2014, 3, 7, 14, 5, 9), 1, u"14-5-9", u"3-7"},
      {MakeDate(2014, 3, 7, 14, 5, 9), 2, u"", u""},
      {MakeDate(2014, 3, 7, 14, 5, 9), -1, u"", u""},
      {MakeDate(1999, 12, 31, 0, 0, 0), 0, u"0:0:0", u"12/31/1999"},
      {MakeDate(2024, 11, 25, 23, 59, 58), 1, u"23-59-58", u"11-25"},
  };
  for (const Case& c : cases) {
    BSTR time = nullptr;
    BSTR day = nullptr;
    ASSERT_TRUE(Global::DateAndTimeNames(c.date, &time, &day, c.mode)) << c.mode;
    ASSERT_NE(time, nullptr);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(Text(time), c.time) << c.mode;
    EXPECT_EQ(Text(day), c.day) << c.mode;
    // Both strings are newly allocated for the caller, who frees them after each call.
    SysFreeString(time);
    SysFreeString(day);
  }
}

TEST(DateAndTimeNamesTest, AnUnconvertibleDateLeavesTheOutputsAlone) {
  BSTR time = SysAllocString(u"old time");
  BSTR day = SysAllocString(u"old day");
  BSTR keptTime = time;
  BSTR keptDay = day;
  EXPECT_FALSE(Global::DateAndTimeNames(1e9, &time, &day, 0));  // far beyond the year 9999
  // The pointers are compared, not the texts: on failure the strings are neither freed nor
  // replaced, so the caller still owns what it passed in.
  EXPECT_EQ(time, keptTime);
  EXPECT_EQ(day, keptDay);
  // The date is valid here, so the missing time pointer alone causes the refusal.
  EXPECT_FALSE(Global::DateAndTimeNames(MakeDate(2014, 3, 7), nullptr, &day, 0));
  SysFreeString(time);
  SysFreeString(day);
}

TEST(SplitVariantDateTest, ConvertsInPlaceAndSplits) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"3/7/2014 2:05:09 PM");
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  // The VARIANT itself is changed: the text is replaced by a VT_DATE value and the fields are then
  // taken from that. The PM hour 2 comes out as 14. A caller that still needs the text must keep a
  // copy.
  ASSERT_EQ(Global::SplitVariantDate(value, month, day, year, hour, minute, second), S_OK);
  EXPECT_EQ(value.vt, VT_DATE);
  EXPECT_DOUBLE_EQ(value.date, MakeDate(2014, 3, 7, 14, 5, 9));
  EXPECT_EQ(month, 3);
  EXPECT_EQ(day, 7);
  EXPECT_EQ(year, 2014);
  EXPECT_EQ(hour, 14);
  EXPECT_EQ(minute, 5);
  EXPECT_EQ(second, 9);
  VariantClear(&value);
}

// A client's text with blanks between the date's numbers and a one-letter day half.
TEST(SplitVariantDateTest, ReadsBlankSeparatedDatesAndOneLetterDayHalves) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"1 2 2027 12:59 p");
  // The second starts at -1, so the 0 expected below proves that it was written even though the
  // text names no seconds.
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = -1;
  ASSERT_EQ(Global::SplitVariantDate(value, month, day, year, hour, minute, second), S_OK);
  EXPECT_EQ(value.vt, VT_DATE);
  EXPECT_EQ(year, 2027);
  EXPECT_EQ(month, 1);
  EXPECT_EQ(day, 2);
  // Twelve in the afternoon half stays 12; adding 12 as for the other PM hours would give 24.
  EXPECT_EQ(hour, 12);
  EXPECT_EQ(minute, 59);
  EXPECT_EQ(second, 0);
  VariantClear(&value);

  // A time alone is read (the VARIANT holds 12:59 PM of day 0), and day 0 lies before 1900.
  VARIANT time;
  VariantInit(&time);
  time.vt = VT_BSTR;
  time.bstrVal = SysAllocString(u"12:59 p");
  // Conversion comes before the year check. The call therefore fails, yet the VARIANT has already
  // become a date.
  EXPECT_EQ(Global::SplitVariantDate(time, month, day, year, hour, minute, second), KX_HR(0x800413ECu));
  ASSERT_EQ(time.vt, VT_DATE);
  // 12:59 PM is 12 * 60 + 59 = 779 minutes of the day's 1440, about 0.541, with 0 as the day part.
  EXPECT_NEAR(time.date, 779.0 / 1440, 1e-9);
  VariantClear(&time);
}

TEST(SplitVariantDateTest, RefusesYearsOutOfRangeAndNonDates) {
  struct Case {
    VARIANT value;
    HRESULT expected;
    const char16_t* description;
  };
  auto date = [](DATE d) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DATE;
    v.date = d;
    return v;
  };
  auto text = [](const char16_t* t) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(t);
    return v;
  };
  Case cases[] = {
      {date(MakeDate(1899, 12, 31)), KX_HR(0x800413ECu), u"The year must be in the range : 1900 - 2100 ."},
      {date(MakeDate(2101, 1, 1)), KX_HR(0x800413ECu), u"The year must be in the range : 1900 - 2100 ."},
      {text(u"no date at all"), KX_HR(0x80040519u), u"Invalid date field value."},
  };
  for (Case& c : cases) {
    // No date field can be -5, so a field written before the failure would show.
    int month = -5, day = -5, year = -5, hour = -5, minute = -5, second = -5;
    EXPECT_EQ(Global::SplitVariantDate(c.value, month, day, year, hour, minute, second), c.expected);
    EXPECT_EQ(year, -5);  // no field is written on failure
    IErrorInfo* info = nullptr;
    // Taking the record also clears it for the thread, so each pass reads the description set by
    // its own call.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(Text(description), c.description);
    SysFreeString(description);
    info->Release();
    VariantClear(&c.value);
  }
  // The ends of the range are accepted.
  VARIANT first = date(MakeDate(1900, 1, 1));
  // The last second of 2100 is used, so a check that compared against the start of its last day
  // would wrongly refuse it.
  VARIANT last = date(MakeDate(2100, 12, 31, 23, 59, 59));
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  EXPECT_EQ(Global::SplitVariantDate(first, month, day, year, hour, minute, second), S_OK);
  EXPECT_EQ(year, 1900);
  EXPECT_EQ(Global::SplitVariantDate(last, month, day, year, hour, minute, second), S_OK);
  EXPECT_EQ(year, 2100);
}

}  // namespace
