// Merged field-record texts and "~" number texts.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/dates/record_merge.h"
#include "runtime/dates/tilde_numbers.h"
#include "runtime/records/cfrec.h"

namespace {

// Name and value pairs in record order. A vector keeps that order, so comparing two lists checks
// positions as well as contents.
typedef std::vector<std::pair<std::u16string, std::u16string>> Items;

CBstr RecordText(const Items& items) {
  CFRec record;
  for (const auto& item : items) record.AddItem(item.first.c_str(), item.second.c_str());
  return record.GetRecordString();
}

// Reads a record text back through CFRec, so the tests compare attributes instead of exact layout.
// A text without a readable record gives an empty list, and a null value reads as an empty one.
Items ReadItems(const CBstr& text) {
  CFRec record;
  record.Open(text);
  Items items;
  if (record.ReadRecord() != 1) return items;
  for (int i = 0; i < record.GetNumberOfAttributes(); ++i) {
    const WCHAR* value = record.GetValuePos(i);
    items.emplace_back(record.GetAttributeName(i), value ? value : u"");
  }
  return items;
}

// Names match without regard to case: "b" of the second record replaces the value of "B", which
// keeps the first record's spelling and place, while "C" is appended.
TEST(MergeRecordTextsTest, SecondRecordWinsAndAddsItsOwn) {
  struct Case {
    Items first;
    Items second;
    Items merged;
  } cases[] = {
      {{{u"A", u"1"}, {u"B", u"2"}}, {{u"b", u"20"}, {u"C", u"30"}}, {{u"A", u"1"}, {u"B", u"20"}, {u"C", u"30"}}},
      // An attribute of the second record whose own value is the marker is dropped.
      {{{u"A", u"1"}}, {{u"X", u"$$$"}, {u"Y", u"y"}}, {{u"A", u"1"}, {u"Y", u"y"}}},
      // A taken attribute keeps the first record's position.
      {{{u"A", u"1"}, {u"B", u"2"}}, {{u"A", u"10"}}, {{u"A", u"10"}, {u"B", u"2"}}},
      {{}, {{u"A", u"1"}}, {{u"A", u"1"}}},
      {{{u"A", u"1"}}, {}, {{u"A", u"1"}}},
      // An empty value in the second record still replaces.
      {{{u"A", u"1"}}, {{u"A", u""}}, {{u"A", u""}}},
  };
  for (const auto& c : cases) {
    CBstr merged = Global::MergeRecordTexts(RecordText(c.first).GetString(), RecordText(c.second).GetString());
    EXPECT_EQ(ReadItems(merged), c.merged);
  }
}

// A null, unreadable or empty text counts as a record without attributes. Two of them still merge
// to a well-formed empty record, not to an empty text.
TEST(MergeRecordTextsTest, TextsWithoutARecordContributeNothing) {
  CBstr one = RecordText({{u"A", u"1"}});
  EXPECT_EQ(ReadItems(Global::MergeRecordTexts(one.GetString(), nullptr)), (Items{{u"A", u"1"}}));
  EXPECT_EQ(ReadItems(Global::MergeRecordTexts(u"{ not a record", one.GetString())), (Items{{u"A", u"1"}}));
  EXPECT_EQ(std::u16string(Global::MergeRecordTexts(u"", u"").GetString()), u"{\r\n}\r\n");
}

// Position decides which output a part fills: in "5~~7" the empty middle part leaves -1 in b and 7
// still lands in c. A part that is no number acts like a missing one, and a fourth part is
// ignored.
TEST(ParseTildeNumbersTest, MissingPartsStayMinusOne) {
  struct Case {
    const char16_t* text;
    LONG a, b, c;
  } cases[] = {
      {u"5~6", 5, 6, -1}, {u"5~6~7", 5, 6, 7}, {u"12", 12, -1, -1}, {u"-3~+4~0", -3, 4, 0},
      {u"5~~7", 5, -1, 7}, {u"", -1, -1, -1},  {u"x~2", -1, 2, -1}, {u"1~2~3~4", 1, 2, 3},
  };
  for (const auto& c : cases) {
    // No case expects 99, so an output that the call leaves unwritten shows up.
    LONG a = 99, b = 99, cc = 99;
    Global::ParseTildeNumbers(c.text, a, b, cc);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(cc, c.c);
  }
  LONG a = 1, b = 1, c = 1;
  Global::ParseTildeNumbers(nullptr, a, b, c);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(c, -1);
}

}  // namespace
