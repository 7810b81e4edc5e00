// Date texts of field values and the typed rows of cached records.
#include <gtest/gtest.h>

#include "metadata/system_fields.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/string_text.h"

namespace {

// Checks how field dates become text and how typed record texts are taken apart. The date tests
// wrap a DATE or a client's text in a VARIANT and pass it to FormatFieldDate or
// FormatFieldDateTime, which fill the text only on success. The record tests let ParseTypedRecords
// split off the type code and load the reader, which has to be moved onto a record with ReadRecord
// before its values are read.
constexpr DATE kMarch5th2024 = 45356.0;                      // 2024-03-05 00:00:00
// The time is a fraction of a day in seconds: 13 * 3600 + 4 * 60 + 5 = 47045.
constexpr DATE kAfternoon = kMarch5th2024 + 47045.0 / 86400;  // 13:04:05

// The value holds a plain number and no allocation, so callers need not clear it.
VARIANT Date(DATE date) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DATE;
  value.date = date;
  return value;
}

// The value carries an afternoon time, so both results also show that the date format drops the
// time.
TEST(FieldDatesTest, DatesArePaddedOnRequest) {
  CBstr text;
  ASSERT_EQ(FormatFieldDate(Date(kAfternoon), true, text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"2024-03-05");
  ASSERT_EQ(FormatFieldDate(Date(kAfternoon), false, text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"2024-3-5");
}

TEST(FieldDatesTest, DateTimesWriteTheTimeUnlessItIsAnUnwrittenMidnight) {
  struct Case {
    const char* what;
    VARIANT value;
    bool padded;
    std::u16string expected;
  } cases[] = {
      {"afternoon, padded", Date(kAfternoon), true, u"2024-03-05 13:04:05"},
      {"afternoon", Date(kAfternoon), false, u"2024-3-5 13:4:5"},
      {"midnight date", Date(kMarch5th2024), true, u"2024-03-05"},
      {"midnight date, unpadded", Date(kMarch5th2024), false, u"2024-3-5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBstr text;
    ASSERT_EQ(FormatFieldDateTime(c.value, c.padded, text), S_OK);
    EXPECT_EQ(kxtest::Text(text), c.expected);
  }

  // A text that spells out midnight keeps it; one that does not gives the date alone.
  kxtest::Bstr spelled(u"3/5/2024 00:00:00");
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // The VARIANT only borrows the string. Its owner is the kxtest::Bstr, so the value must not be
  // cleared with VariantClear.
  value.bstrVal = spelled;
  CBstr text;
  ASSERT_EQ(FormatFieldDateTime(value, true, text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"2024-03-05 00:00:00");
  EXPECT_EQ(std::u16string(value.bstrVal), u"3/5/2024 00:00:00");  // the caller's value is untouched
  kxtest::Bstr bare(u"3/5/2024");
  value.bstrVal = bare;
  ASSERT_EQ(FormatFieldDateTime(value, true, text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"2024-03-05");
}

// A client's date text with blanks between its numbers, and a time with a one-letter day half.
TEST(FieldDatesTest, BlankSeparatedTextsAndOneLetterDayHalves) {
  // The month comes first, so 1 2 2027 is the second of January. With a day half, hour 12 is the
  // special case: 12:59 p stays 12:59, while 12:59 A becomes 00:59.
  struct Case {
    const char16_t* given;
    bool withTime;
    std::u16string expected;
  } cases[] = {
      {u"1 2 2027", false, u"2027-01-02"},
      {u"1 2 2027", true, u"2027-01-02"},
      {u"1 2 2027 12:59 p", true, u"2027-01-02 12:59:00"},
      {u"1 2 2027 12:59 A", true, u"2027-01-02 00:59:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.given));
    kxtest::Bstr given(c.given);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = given;
    CBstr text;
    ASSERT_EQ(c.withTime ? FormatFieldDateTime(value, true, text) : FormatFieldDate(value, true, text), S_OK);
    EXPECT_EQ(kxtest::Text(text), c.expected);
  }
}

TEST(FieldDatesTest, ASplitFailureIsReturned) {
  CBstr text(u"before");
  EXPECT_EQ(FormatFieldDate(Date(1.0), true, text), static_cast<HRESULT>(0x800413EC));  // year 1899
  EXPECT_EQ(FormatFieldDateTime(Date(1.0), true, text), static_cast<HRESULT>(0x800413EC));
  // Both failing calls were given a text that already held something, and neither may change it.
  EXPECT_EQ(kxtest::Text(text), u"before");
  kxtest::Bstr nonsense(u"no date");
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = nonsense;
  EXPECT_TRUE(FAILED(FormatFieldDateTime(value, true, text)));
}

// Without a star the type is 0, and an empty text gives -1. Only the first star separates:
// 7*{A:x*y} has type 7 and keeps x*y as its value. A code with nothing after it, as in 3*, leaves
// no record to read.
TEST(TypedRecordsTest, TheTypeCodeStandsBeforeTheFirstStar) {
  struct Case {
    const char16_t* text;
    LONG type;
    int firstRead;
    const char16_t* a;
  } cases[] = {
      {u"12*{A:1}", 12, 1, u"1"},
      {u"{A:1}", 0, 1, u"1"},
      {u"", -1, 0, nullptr},
      {u"7*{A:x*y}", 7, 1, u"x*y"},
      {u"3*", 3, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CFRec reader;
    // No case expects 99, so a parser that leaves the type unset fails.
    LONG type = 99;
    ParseTypedRecords(c.text, reader, type);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(reader.ReadRecord(), c.firstRead);
    if (c.a) {
      EXPECT_EQ(std::u16string(reader.GetValue(u"A")), c.a);
    }
  }
}

TEST(TypedRecordsTest, IdAndFieldsOfTheCurrentRecord) {
  CFRec reader;
  LONG type = 0;
  ParseTypedRecords(u"5*{ID:42,FIELDS:TS_NAME}{ID:43}", reader, type);
  ASSERT_EQ(reader.ReadRecord(), 1);
  EXPECT_EQ(kxtest::Text(GetRecordId(reader)), u"42");
  EXPECT_EQ(kxtest::Text(GetRecordFields(reader)), u"TS_NAME");
  ASSERT_EQ(reader.ReadRecord(), 1);
  EXPECT_EQ(kxtest::Text(GetRecordId(reader)), u"43");
  // The second record has no FIELDS entry. The empty answer shows that nothing is carried over
  // from the first record.
  EXPECT_EQ(kxtest::Text(GetRecordFields(reader)), u"");
}

}  // namespace
