/*
 * Pins down the record text that CFRec writes and what it makes of well and badly formed texts. A
 * CFRec holds both a text and the attributes of one record: WriteRecord appends the attributes to
 * the text and empties the list, and ReadRecord fills the list from the next record. Most write
 * and read tests go through recordText and readBack, which use separate steps for the two
 * directions. ReadRecord answers 1 for a record, 0 when none is found and -1 for a malformed one.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/records/cfrec.h"
#include "support/cfrec_items.h"

namespace {

using Items = kx::test::RecordItems;
using kx::test::ItemsOf;

std::u16string recordText(const Items& items) { return kx::test::WriteWithCFRec(items); }
// Gives back the attributes even when reading fails, so a test can check what was read before the
// fault.
Items readBack(const std::u16string& text, int* result = nullptr) { return kx::test::ReadWithCFRec(text, result); }

TEST(CFRecWrite, TheRecordTextForm) {
  EXPECT_EQ(recordText({{u"METHOD", u"POST"}, {u"ID", u"12"}}), u"{\r\nMETHOD:POST,\r\nID:12\r\n}\r\n");
  EXPECT_EQ(recordText({}), u"{\r\n}\r\n");
  // An empty value leaves nothing after the colon. The blank forces quotes, and inside quotes a
  // backslash is doubled.
  EXPECT_EQ(recordText({{u"NAME", u""}, {u"PATH", u"C:\\a b"}}), u"{\r\nNAME:,\r\nPATH:\"C:\\\\a b\"\r\n}\r\n");
  // Twenty characters are too many for the bare form, so the value follows its length as eight
  // hexadecimal digits: 14 is 20.
  EXPECT_EQ(recordText({{u"DESC", u"abcdefghijklmnopqrst"}}), u"{\r\nDESC:\\00000014\\abcdefghijklmnopqrst\r\n}\r\n");
}

// Sixteen characters is the longest bare value here; 17 gets the count 00000011. A backslash stays
// single in a bare value and is doubled only within quotes.
TEST(CFRecWrite, ValueForms) {
  struct Case {
    std::u16string value;
    std::u16string written;
  } cases[] = {
      {std::u16string(16, u'a'), std::u16string(16, u'a')},
      {std::u16string(17, u'a'), u"\\00000011\\" + std::u16string(17, u'a')},
      {u" ", u"\" \""},
      {u"x\"y", u"\"x\\\"y\""},
      {u"a\\b", u"a\\b"},
      {u"\u00e9", u"\"\u00e9\""},
      {u"a\x7f", u"a\x7f"},
      {u"\\00000001\\x", u"\"\\\\00000001\\\\x\""},  // could be taken for a count: quoted
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recordText({{u"V", c.value}}), u"{\r\nV:" + c.written + u"\r\n}\r\n");
    EXPECT_EQ(readBack(recordText({{u"V", c.value}})), (Items{{u"V", c.value}}));
  }
}

// A count decides where a value ends, whatever it contains: \00000003\a}b} gives "a}b", and only
// the last brace closes the record. A count of 0000000a asks for ten characters where four are
// left, so the record fails without adding the attribute.
TEST(CFRecRead, ResultsForWellAndBadlyFormedTexts) {
  struct Case {
    std::u16string text;
    int result;
    Items items;
  } cases[] = {
      {u"{}", 1, {}},
      {u"{ }", 1, {}},
      {u"{\r\n}\r\n", 1, {}},
      {u"{A:}", 1, {{u"A", u""}}},
      {u"{A:1,}", -1, {{u"A", u"1"}}},
      {u"{A}", -1, {}},
      {u"{A:1 B:2}", -1, {{u"A", u"1"}}},
      {u"{A:1", -1, {{u"A", u"1"}}},
      {u"   \r\n\t", 0, {}},
      {u"", 0, {}},
      {u"{A:\"ab\" \"cd\"}", 1, {{u"A", u"abcd"}}},
      {u"{A:\"a\\x\\\\\"}", 1, {{u"A", u"a\\x\\"}}},
      {u"{A:\"open}", -1, {{u"A", u""}}},  // the value reads empty, then the record fails
      {u"{A:\\\\srv}", 1, {{u"A", u"\\\\srv"}}},
      {u"{A:\\ffffffff\\}", 1, {{u"A", u"\\ffffffff\\"}}},       // overflow value: not a count
      {u"{A:\\00000000\\}", 1, {{u"A", u"\\00000000\\"}}},       // zero: not a count
      {u"{A:\\7fffffff\\x}", 1, {{u"A", u"\\7fffffff\\x"}}},     // the overflow result: not a count
      {u"{A:\\ffffffffx}", 1, {{u"A", u"\\ffffffffx"}}},         // no closing backslash
      {u"{A:\\00000003\\a}b}", 1, {{u"A", u"a}b"}}},
      {u"{A:\\0000000a\\abc}", -1, {}},                          // count runs past the end
      {u"{A:\\-0000001\\abc}", -1, {}},                          // a negative count
      {u"{A:\\ 0000002\\ab}", 1, {{u"A", u"ab"}}},                // the conversion takes leading blanks
      {u"{A:1\x0b\x0c" u"2}", 1, {{u"A", u"1\x0b\x0c" u"2"}}},  // VT and FF do not end a bare token
  };
  for (const auto& c : cases) {
    // Not one of ReadRecord's answers, so a result that was never set would be noticed.
    int result = 99;
    Items items = readBack(c.text, &result);
    EXPECT_EQ(result, c.result) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(items, c.items) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(CFRecRead, TextBeforeTheRecordEndsTheRecordsThenTheRestReads) {
  CFRec r(u"x{A:1}");
  // The 0 does not end the text for good: the reader has moved past the 'x', and the next call
  // finds the brace.
  EXPECT_EQ(r.ReadRecord(), 0);
  EXPECT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(ItemsOf(r), (Items{{u"A", u"1"}}));
}

TEST(CFRecRead, SeveralRecordsInOneText) {
  CFRec writer;
  writer.AddItem(u"A", u"1");
  writer.WriteRecord();
  // Writing empties the list; otherwise the second record would contain A as well.
  EXPECT_EQ(writer.GetNumberOfAttributes(), 0);
  writer.AddItem(u"B", u"2");
  writer.WriteRecord();
  CFRec reader(writer.Buffer());
  EXPECT_EQ(reader.ReadRecord(), 1);
  EXPECT_EQ(ItemsOf(reader), (Items{{u"A", u"1"}}));
  EXPECT_EQ(reader.ReadRecord(), 1);
  EXPECT_EQ(ItemsOf(reader), (Items{{u"B", u"2"}}));
  EXPECT_EQ(reader.ReadRecord(), 0);
  EXPECT_EQ(CFRec().ReadRecord(), 0);  // no text at all
}

TEST(CFRecRead, AppendedTextRestartsAtTheBeginning) {
  CFRec r;
  r.AppendText(u"{A:1}");
  EXPECT_EQ(r.ReadRecord(), 1);
  r.AppendText(u"{B:2}");
  // Reads A again, not B, because the append put the position back to the start.
  EXPECT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(ItemsOf(r), (Items{{u"A", u"1"}}));
  EXPECT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(ItemsOf(r), (Items{{u"B", u"2"}}));
}

TEST(CFRecAttributes, LookupSetAndRemove) {
  CFRec r;
  r.AddItem(u"ID", u"1");
  r.AddItem(u"id", u"2");
  r.AddItem(u"NAME", nullptr);
  EXPECT_EQ(std::u16string(r.GetValue(u"id")), u"1");  // first match, any case
  EXPECT_EQ(std::u16string(r.GetValue(u"NAME")), u"");
  EXPECT_EQ(std::u16string(r.GetValue(nullptr)), u"");
  EXPECT_EQ(r.GetAttributePosition(u"name"), 2);
  EXPECT_EQ(r.GetAttributePosition(u"none"), -1);
  // Changes only the first match, at position 0. The "id" at position 1 keeps its "2", which the
  // renamed attribute shows further down.
  EXPECT_EQ(r.SetValue(u"Id", u"7"), 0);
  EXPECT_EQ(r.GetLongValue(u"ID"), 7);
  EXPECT_EQ(r.SetValue(u"NEW", u"Yes"), 0);
  EXPECT_EQ(r.GetBoolValue(u"new"), VARIANT_TRUE);
  EXPECT_EQ(r.GetBoolValue(u"missing"), VARIANT_FALSE);
  EXPECT_EQ(r.SetValuePos(9, u"x"), -1);
  EXPECT_EQ(std::u16string(r.GetValuePos(-1)), u"");
  // After NEW was added the valid positions are 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(std::u16string(r.GetAttributeName(4)), u"");
  r.SetAttributeName(1, u"OTHER");
  EXPECT_EQ(std::u16string(r.GetValue(u"other")), u"2");
  EXPECT_EQ(r.RemoveItemPos(4), -1);
  EXPECT_EQ(r.RemoveItem(u"missing"), -1);

  CFRec abc;
  abc.AddItem(u"A", u"1");
  abc.AddItem(u"B", u"2");
  abc.AddItem(u"C", u"3");
  EXPECT_EQ(abc.RemoveItem(u"A"), 0);
  // The last attribute moves into the gap, so A, B, C becomes C, B. Positions found before a
  // removal may no longer fit.
  EXPECT_EQ(ItemsOf(abc), (Items{{u"C", u"3"}, {u"B", u"2"}}));
  abc.ClearItemList();
  EXPECT_EQ(abc.GetNumberOfAttributes(), 0);
}

TEST(CFRecAttributes, TypedAdds) {
  CFRec r;
  r.AddLong(u"N", -42);
  r.AddBool(u"T", VARIANT_TRUE);
  r.AddBool(u"F", VARIANT_FALSE);
  r.AddString(u"S", nullptr);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = VARIANT_TRUE;
  r.AddVariant(u"V", v);
  // AddBool writes Y or N, while a VT_BOOL variant comes out as its number, and VARIANT_TRUE is
  // -1.
  EXPECT_EQ(ItemsOf(r), (Items{{u"N", u"-42"}, {u"T", u"Y"}, {u"F", u"N"}, {u"S", u""}, {u"V", u"-1"}}));
}

TEST(CFRecAttributes, ManyAttributesRoundTrip) {
  Items items;
  // The letter repeats after 26 names and the run of x then grows by one, which keeps the names
  // distinct: 0 gives NAx, 26 gives NAxx and 128 gives NYxxxxx. Value lengths run from 0 to 29 and
  // so cover empty, bare and counted values.
  for (int i = 0; i < 129; ++i) items.emplace_back(u"N" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                                       std::u16string(static_cast<size_t>(i / 26 + 1), u'x'),
                                                   std::u16string(static_cast<size_t>(i % 30), u'v'));
  EXPECT_EQ(readBack(recordText(items)), items);
}

// Random values with the characters every form must carry.
TEST(CFRecProperty, RandomValuesRoundTrip) {
  // The fixed seed gives the same generator sequence in each run, so a failing round number can be
  // reproduced.
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    Items items = kx::test::RandomRecordItems(random, 0, 5, u"F");
    std::u16string text = recordText(items);
    int result = 0;
    EXPECT_EQ(readBack(text, &result), items) << round;
    EXPECT_EQ(result, 1);
  }
}

}  // namespace
