/*
 * Tests TKxRecord as the holder of name and value pairs and as the source of their text form.
 * Items go in through Add and keep their order; GetText writes them between braces, and the writer
 * table sends that text through TKxFileRec to see that the value survives. Record and reader need
 * the same flag, since it decides how long values are written and read.
 */
#include <gtest/gtest.h>

#include <string>

#include "records/kx_file_rec.h"
#include "records/kx_record.h"

namespace {

std::u16string TextOf(bool lengthPrefixed, std::u16string_view name, std::u16string_view value) {
  TKxRecord record(lengthPrefixed);
  record.Add(name, value);
  return record.GetText();
}

// The value of the one item of text, read back with the same flag.
std::u16string ReadBack(bool lengthPrefixed, const std::u16string& text) {
  TKxFileRec reader(lengthPrefixed);
  reader.SetText(text);
  EXPECT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.Record().Count(), 1);
  std::u16string value = reader.Record().GetValueAt(0);
  // The line break that closes the record must not be taken for the start of another one.
  EXPECT_FALSE(reader.ReadRecord());
  return value;
}

TEST(KxRecordText, WriterTable) {
  const std::u16string sixteen(16, u'x');
  const std::u16string seventeen(17, u'y');
  const std::u16string twentySix = u"abcdefghijklmnopqrstuvwxyz";
  // 15 units and a surrogate pair: 17 units, 16 characters.
  const std::u16string withPair = std::u16string(15, u'p') + u"\xD83D\xDE00";
  struct Case {
    bool lengthPrefixed;
    std::u16string name;
    std::u16string value;
    std::u16string text;
  };
  const Case cases[] = {
      {false, u"Id", u"12", u"{\r\nId: \"12\"\r\n}\r\n"},
      {true, u"Id", u"12", u"{\r\nId: \"12\"\r\n}\r\n"},
      {false, u"Id", u"", u"{\r\nId: \"\"\r\n}\r\n"},
      {true, u"a", sixteen, u"{\r\na: \"" + sixteen + u"\"\r\n}\r\n"},
      {true, u"a", seventeen, u"{\r\na: \\00000011\\" + seventeen + u"\r\n}\r\n"},
      {false, u"a", seventeen, u"{\r\na: \"" + seventeen + u"\"\r\n}\r\n"},
      {true, u"a", twentySix, u"{\r\na: \\0000001A\\" + twentySix + u"\r\n}\r\n"},
      {false, u"a", u"say \"x\\y\"", u"{\r\na: \"say \\\"x\\\\y\\\"\"\r\n}\r\n"},
      // Counted values stand unescaped.
      {true, u"a", u"say \"x\\y\" and more", u"{\r\na: \\00000012\\say \"x\\y\" and more\r\n}\r\n"},
      {true, u"a", withPair, u"{\r\na: \\00000011\\" + withPair + u"\r\n}\r\n"},
      {false, u"a", withPair, u"{\r\na: \"" + withPair + u"\"\r\n}\r\n"},
      // Names are never quoted, but their backslashes and quotes are escaped.
      {false, u"n\\\"m", u"1", u"{\r\nn\\\\\\\"m: \"1\"\r\n}\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
    EXPECT_EQ(TextOf(c.lengthPrefixed, c.name, c.value), c.text);
    // Names with a backslash or a quote are checked as written text only, without the way back.
    if (c.name.find_first_of(u"\\\"") == std::u16string::npos) {
      EXPECT_EQ(ReadBack(c.lengthPrefixed, c.text), c.value);
    }
  }
}

TEST(KxRecordText, EmptyAndSeveralItems) {
  TKxRecord record;
  EXPECT_EQ(record.GetText(), u"{\r\n}\r\n");
  record.Add(u"a", u"1");
  record.Add(u"b", u"2");
  record.Add(u"a", u"3");
  // Equal names stay separate items, and a comma follows each item but the last.
  EXPECT_EQ(record.GetText(), u"{\r\na: \"1\",\r\nb: \"2\",\r\na: \"3\"\r\n}\r\n");
  record.Clear();
  EXPECT_EQ(record.Count(), 0);
  EXPECT_EQ(record.GetText(), u"{\r\n}\r\n");
}

TEST(KxRecordItems, LookupIgnoresCaseAndTakesTheFirst) {
  TKxRecord record;
  record.Add(u"Name", u"first");
  record.Add(u"other", u"x");
  record.Add(u"NAME", u"second");
  EXPECT_EQ(record.Count(), 3);
  EXPECT_EQ(record.IndexOf(u"name"), 0);
  EXPECT_EQ(record.IndexOf(u"OTHER"), 1);
  EXPECT_EQ(record.IndexOf(u"none"), -1);
  EXPECT_EQ(record.GetValue(u"nAmE"), u"first");
  EXPECT_EQ(record.GetValue(u"none"), u"");
  EXPECT_EQ(record.GetValueAt(2), u"second");
  // The record keeps the case a name was added with; the lower-casing seen with TKxFileRec does
  // not happen here.
  EXPECT_EQ(record.GetNameAt(2), u"NAME");
  for (int outside : {-1, 3, 100}) {
    // Both getters answer an index outside 0 to 2 with an empty string instead of raising.
    EXPECT_EQ(record.GetValueAt(outside), u"") << outside;
    EXPECT_EQ(record.GetNameAt(outside), u"") << outside;
  }
  // Letters beyond ASCII compare without case too.
  record.Add(u"\u00C9T\u00C9", u"summer");
  EXPECT_EQ(record.GetValue(u"\u00e9t\u00e9"), u"summer");
}

}  // namespace
