// The section text reader and the changes text writer.
#include <gtest/gtest.h>

#include "customization/section_text.h"
#include "kx/com/combstr.h"
#include "support/com_text.h"
#include "support/string_text.h"

namespace {

// DATA of a column record and rows, as the server writes them.
CBstr Data(const std::vector<std::vector<std::pair<const char16_t*, const char16_t*>>>& records) {
  // Each inner list becomes one record. The reader takes the first as the column record and those
  // after it as rows, so the order of the lists matters.
  CChangesTextWriter writer;
  for (const auto& record : records) {
    for (const auto& item : record) writer.Add(item.first, item.second);
    writer.EndRecord();
  }
  return writer.Text();
}

// Building a u16string from a null pointer is undefined, and the marker also keeps a missing value
// apart from an empty one.
std::u16string Str(const WCHAR* text) { return text ? std::u16string(text) : u"<null>"; }
using kxtest::Text;

TEST(SectionTextTest, ReadsTheDigestTheColumnRecordAndTheRows) {
  // The column record says where a row keeps each value. AC_NAME maps to the item name NAME, so
  // the first row gives "first"; MD_NAME maps to position 2, so the same row gives its second
  // item, "second", whatever that item is called.
  const CBstr data = Data({{{u"AC_NAME", u"NAME"}, {u"MD_NAME", u"2"}},
                           {{u"NAME", u"first"}, {u"X", u"second"}},
                           {{u"name", u"third"}}});
  CSectionText read;
  ASSERT_EQ(Global::ReadSectionText(Global::MakeSectionText(u"D-17", data), read), S_OK);
  EXPECT_EQ(Text(read.digest), u"D-17");
  ASSERT_TRUE(read.hasColumns);
  ASSERT_EQ(read.rows.size(), 2u);
  // By name, any letter case; by position, 1-based.
  EXPECT_EQ(Str(read.NamedValue(read.rows[0], u"AC_NAME")), u"first");
  EXPECT_EQ(Str(read.NamedValue(read.rows[1], u"ac_name")), u"third");
  EXPECT_EQ(Str(read.PositionalValue(read.rows[0], u"MD_NAME")), u"second");
  // A row shorter than the position, and an unknown column, have no value.
  EXPECT_EQ(Str(read.PositionalValue(read.rows[1], u"MD_NAME")), u"<null>");
  EXPECT_EQ(Str(read.NamedValue(read.rows[0], u"UNKNOWN")), u"<null>");
}

TEST(SectionTextTest, APositionThatIsNoPositiveNumberGivesNoValue) {
  // Zero lies below the first position, x1 is not a number, -1 is negative and 99999999999 does
  // not fit in 32 bits. The row has one item, so a position wrongly read as 1 would show up as
  // "v".
  const CBstr data = Data({{{u"A", u"0"}, {u"B", u"x1"}, {u"C", u"-1"}, {u"D", u"99999999999"}}, {{u"I", u"v"}}});
  CSectionText read;
  ASSERT_EQ(Global::ReadSectionText(Global::MakeSectionText(u"1", data), read), S_OK);
  for (const char16_t* column : {u"A", u"B", u"C", u"D"}) {
    EXPECT_EQ(read.PositionalValue(read.rows[0], column), nullptr) << kxtest::Utf8(CComBSTR(column));
  }
}

TEST(SectionTextTest, EmptyAndRecordlessTextsAreNoRecordAndAnEmptyDataHasNoRows) {
  CSectionText read;
  // An old digest is put in first to show that the reader clears the result even when it finds no
  // record and answers S_FALSE.
  read.digest = u"old";
  EXPECT_EQ(Global::ReadSectionText(CBstr(), read), S_FALSE);
  EXPECT_EQ(Text(read.digest), u"");
  EXPECT_EQ(Global::ReadSectionText(CBstr(u"   "), read), S_FALSE);

  ASSERT_EQ(Global::ReadSectionText(Global::MakeSectionText(u"5", u""), read), S_OK);
  EXPECT_EQ(Text(read.digest), u"5");
  EXPECT_FALSE(read.hasColumns);
  EXPECT_TRUE(read.rows.empty());

  // Only the column record.
  ASSERT_EQ(Global::ReadSectionText(Global::MakeSectionText(u"6", Data({{{u"A", u"1"}}})), read), S_OK);
  // hasColumns tells a column record without rows from data that is empty altogether; rows is
  // empty in both cases.
  EXPECT_TRUE(read.hasColumns);
  EXPECT_TRUE(read.rows.empty());
}

TEST(SectionTextTest, MalformedTextsFailWithAClearErrorAndLeaveNothing) {
  const CBstr goodData = Data({{{u"A", u"1"}}, {{u"I", u"v"}}});
  const CBstr cases[] = {
      CBstr(u"{DIGEST:1,DATA"),                                           // the outer record is cut short
      Global::MakeSectionText(u"1", u"{A:1"),                             // the column record is cut short
      Global::MakeSectionText(u"1", CBstr(goodData) + CBstr(u"{I v}")),  // a later row is malformed
  };
  for (const CBstr& text : cases) {
    SCOPED_TRACE(kxtest::Utf8(CComBSTR(text.GetString())));
    CSectionText read;
    EXPECT_EQ(Global::ReadSectionText(text, read), static_cast<HRESULT>(0x800413EC));
    // In the third case a good row comes before the bad one, and it must not be left in the result
    // either.
    EXPECT_TRUE(read.rows.empty());
    EXPECT_FALSE(read.hasColumns);
  }
}

TEST(SectionTextTest, TheChangesWriterWritesOneRecordPerItemAndDropsEmptyOnes) {
  CChangesTextWriter writer;
  EXPECT_TRUE(writer.Empty());
  EXPECT_EQ(Text(writer.Text()), u"");
  writer.EndRecord();  // nothing added: no record
  EXPECT_TRUE(writer.Empty());

  writer.Add(u"MD_ID", u"3");
  writer.AddFlag(u"Updated", true);
  writer.AddFlag(u"Deleted", false);
  writer.EndRecord();
  writer.AddLong(u"MD_ID", 4);
  // A null value still writes the item, which is why the check below asks IsAttribute for its
  // presence instead of comparing a value.
  writer.Add(u"MD_NAME", nullptr);
  writer.EndRecord();
  EXPECT_FALSE(writer.Empty());

  CFRec back(writer.Text());
  // ReadRecord gives 1 for each record found and 0 at the end. EndRecord was called three times,
  // but the call with nothing added left no record, so two come back.
  ASSERT_EQ(back.ReadRecord(), 1);
  EXPECT_EQ(Str(back.GetValue(u"MD_ID")), u"3");
  EXPECT_EQ(Str(back.GetValue(u"Updated")), u"Y");
  EXPECT_EQ(Str(back.GetValue(u"Deleted")), u"N");
  ASSERT_EQ(back.ReadRecord(), 1);
  EXPECT_EQ(Str(back.GetValue(u"MD_ID")), u"4");
  EXPECT_TRUE(back.IsAttribute(u"MD_NAME"));
  EXPECT_EQ(back.ReadRecord(), 0);
}

TEST(SectionTextTest, FlagColumnsAreSetWhenTheyBeginWithY) {
  // The first character decides, in either letter case, and the rest is ignored: "yx" counts as
  // set.
  for (const char16_t* yes : {u"Y", u"y", u"Yes", u"yx"}) EXPECT_TRUE(Global::IsFlagSet(yes));
  // Leading blanks are not skipped, so " Y" is not set, and neither is the digit 1.
  for (const char16_t* no : {u"N", u"", u" Y", u"1"}) EXPECT_FALSE(Global::IsFlagSet(no));
  EXPECT_FALSE(Global::IsFlagSet(nullptr));
}

}  // namespace
