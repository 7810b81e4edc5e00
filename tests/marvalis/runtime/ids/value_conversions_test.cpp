// Date texts, Y/N flags, number texts and records read in bulk.
#include <gtest/gtest.h>

#include "kx/comerror.h"
#include "kx/oledate.h"
#include "runtime/ids/date_values.h"
#include "runtime/ids/read_all_records.h"
#include "runtime/ids/variant_text.h"
#include "runtime/ids/yes_no.h"
#include "support/com_text.h"
#include "support/string_text.h"

namespace {

// SYSTEMTIME puts the day of the week between month and day, which is what the 0 in third place
// fills. A date that cannot be converted fails the test but still returns 0, so the caller's table
// gets built.
DATE MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME t = {static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
                  static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
  DATE date = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&t, &date));
  return date;
}

// Day 0 of an OLE date is 30 December 1899 and the fraction is the time of day, so 0.5 reads as
// noon on that day. Years are not padded to four digits: 999 stays 999. The value 1e9 lies far
// past the last representable year.
TEST(DateValuesTest, DateAndTimeTexts) {
  struct Case {
    DATE date;
    const char16_t* day;
    const char16_t* time;
  } cases[] = {
      {MakeDate(2023, 3, 1, 9, 5, 7), u"2023-03-01", u"09:05:07"},
      {MakeDate(2024, 1, 5), u"2024-01-05", u"00:00:00"},
      {MakeDate(999, 12, 31, 23, 59, 59), u"999-12-31", u"23:59:59"},
      {0.5, u"1899-12-30", u"12:00:00"},
      {1e9, u"", u""},  // no date: empty texts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kxtest::Text(DateToDateText(c.date)), c.day);
    EXPECT_EQ(kxtest::Text(DateToTimeText(c.date)), c.time);
  }
}

TEST(DateValuesTest, ServerTextToDate) {
  struct Case {
    const char16_t* text;
    // A text that is refused gives 0, the same value as midnight on 30 December 1899. Days outside
    // the month are refused and not carried over, so 30 February does not become 1 March. Year
    // 70000 must be refused before it is narrowed to 16 bits, where it would turn into the valid
    // year 4464.
    DATE date;
  } cases[] = {
      {u"2024-01-05 10:20:30", MakeDate(2024, 1, 5, 10, 20, 30)},
      {u"2023-3-1 9:5:7", MakeDate(2023, 3, 1, 9, 5, 7)},
      {u"2024-01-05", MakeDate(2024, 1, 5)},  // fields not given are 0
      {u"", 0},
      {nullptr, 0},
      {u"garbage", 0},
      {u"2024-02-30 00:00:00", 0},
      {u"2024-13-01 00:00:00", 0},
      {u"70000-01-01 00:00:00", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToDate(c.text), c.date);
  // The server text of a date reads back to it.
  DATE date = MakeDate(2023, 3, 1, 9, 5, 7);
  // The blank between the two halves is part of the format TextToDate reads, here 2023-03-01
  // 09:05:07.
  CBstr text = DateToDateText(date) + u" " + DateToTimeText(date);
  EXPECT_DOUBLE_EQ(TextToDate(text.GetString()), date);
}

// A text with both date and time loses its time, so 2024-01-05 10:20:30 becomes midnight of that
// day, while a text with just a time keeps it as a fraction: 12:30:00 is 12.5 / 24. Numeric
// variants pass through with their fraction intact.
TEST(DateValuesTest, VariantToDate) {
  struct Case {
    _variant_t value;
    DATE date;
  } cases[] = {
      {_variant_t(u"2024-01-05 10:20:30"), MakeDate(2024, 1, 5)},
      {_variant_t(u"10:20:30"), MakeDate(1899, 12, 30, 10, 20, 30)},
      {_variant_t(u"12:30:00"), 12.5 / 24},
      {_variant_t(u"not a date"), 0},
      {_variant_t(u""), 0},
      {_variant_t(45000.25), 45000.25},
      {_variant_t(45000.25, VT_DATE), 45000.25},
      {_variant_t(7), 7},
      {_variant_t(u"5"), 0},  // a bare number text is no date
  };
  // The tolerance is in days, so 1e-9 is less than a tenth of a millisecond.
  for (const auto& c : cases) EXPECT_NEAR(VariantToDate(c.value), c.date, 1e-9);
  VARIANT unknown;
  VariantInit(&unknown);
  // An interface pointer has no conversion to a date, and this must throw, unlike an unreadable
  // text, which gives 0. The pointer is null, so the raw VARIANT owns nothing that needs clearing.
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = nullptr;
  EXPECT_THROW(VariantToDate(unknown), _com_error);
}

// The whole text has to be a single Y in either case; a blank before it or a control character
// after it makes it a no, as does null.
TEST(YesNoTest, Flags) {
  struct Case {
    const char16_t* text;
    bool yes;
  } cases[] = {
      {u"Y", true}, {u"y", true}, {u"N", false}, {u"", false}, {u"YES", false},
      {u"Yes", false}, {u" Y", false}, {u"Y\u0001", false}, {nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsYes(c.text), c.yes);
    EXPECT_EQ(YesToVariantBool(c.text), c.yes ? VARIANT_TRUE : VARIANT_FALSE);
  }
  // VARIANT_TRUE is -1, so comparing with it alone would turn 1 and 2 into N. Every nonzero flag
  // here has to give Y.
  struct Flag {
    VARIANT_BOOL flag;
    const char16_t* text;
  } flags[] = {{VARIANT_TRUE, u"Y"}, {1, u"Y"}, {2, u"Y"}, {VARIANT_FALSE, u"N"}};
  for (const auto& f : flags) EXPECT_EQ(kxtest::Text(BoolToYesNo(f.flag)), f.text);
}

TEST(IntToVariantTextTest, DecimalTexts) {
  struct Case {
    LONG n;
    const char16_t* text;
  } cases[] = {{0, u"0"}, {42, u"42"}, {-7, u"-7"}, {2147483647, u"2147483647"}, {-2147483647 - 1, u"-2147483648"}};
  for (const auto& c : cases) {
    _variant_t value = IntToVariantText(c.n);
    // The type is asserted first because bstrVal shares its storage with the other members of the
    // variant.
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(kxtest::Text(value.bstrVal), c.text);
  }
}

TEST(ReadAllRecordsTest, EveryRecordAsPairs) {
  CFRec writer;
  // Writing without items still produces a record, which comes back as an empty list and keeps its
  // position before the next one.
  writer.WriteRecord();  // an empty record
  writer.AddItem(u"NAME", u"first");
  writer.AddItem(u"VALUE", u"1");
  writer.WriteRecord();
  CFRec reader;
  reader.Open(writer.Buffer());
  std::vector<CBstrPairList> out;
  ReadAllRecords(reader, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].empty());
  ASSERT_EQ(out[1].size(), 2u);
  EXPECT_EQ(kxtest::Text(out[1][0].first), u"NAME");
  EXPECT_EQ(kxtest::Text(out[1][0].second), u"first");
  EXPECT_EQ(kxtest::Text(out[1][1].first), u"VALUE");
  EXPECT_EQ(kxtest::Text(out[1][1].second), u"1");
}

TEST(ReadAllRecordsTest, StopsAtAMalformedRecordKeepingWhatCameBefore) {
  CFRec writer;
  writer.AddItem(u"A", u"1");
  writer.WriteRecord();
  CBstr text(writer.Buffer());
  text += u"{\r\nB:";  // an unfinished record
  CFRec reader;
  reader.Open(text);
  // ReadAllRecords appends: the one element already here plus the one complete record make 2. The
  // broken record adds nothing, not even an empty list.
  std::vector<CBstrPairList> out(1);  // what out held stays
  ReadAllRecords(reader, out);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[1].size(), 1u);
  EXPECT_EQ(kxtest::Text(out[1][0].second), u"1");
}

TEST(ReadAllRecordsTest, OpensABstrVariable) {
  CFRec writer;
  writer.AddItem(u"A", u"1");
  writer.WriteRecord();
  BSTR text = SysAllocString(writer.Buffer());
  CFRec reader;
  reader.Open(text);
  SysFreeString(text);  // the record holds its own copy
  std::vector<CBstrPairList> out;
  ReadAllRecords(reader, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(kxtest::Text(out[0][0].first), u"A");
}

TEST(CBstrListFindTest, ExactMatchOnly) {
  CBstrList list;
  list.push_back(CBstr(u"Bug"));
  list.push_back(CBstr(u"BUG"));
  // Find gives end() when nothing matches, so dereferencing it directly relies on BUG having been
  // added above. The entry Bug comes earlier in the list and must be passed over.
  EXPECT_EQ(kxtest::Text(*CBstrList::Find(list, u"BUG")), u"BUG");
  EXPECT_EQ(CBstrList::Find(list, u"Bug"), list.begin());
  EXPECT_EQ(CBstrList::Find(list, u"bug"), list.end());
}

}  // namespace
