/*
 * Pins down the exact text that records are written as, character by character. TKxRecord collects
 * items and builds the text on demand, while TKxRecordWriter appends to a caller's string as items
 * arrive and is completed by Finish. The tests hold both to the same output, whether length
 * prefixes are on or off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kx_file_rec.h"
#include "support/kx_record.h"

namespace {

std::u16string TextOf(std::u16string_view name, std::u16string_view value, bool lengthPrefixed = true) {
  TKxRecord record;
  record.SetLengthPrefixed(lengthPrefixed);
  record.Add(name, value);
  return record.GetText();
}

// Wraps an already escaped name and value in the frame of a one-item record, so the tables list
// only the part that varies.
std::u16string OneItem(std::u16string_view nameAndValue) {
  return u"{\r\n" + std::u16string(nameAndValue) + u"\r\n}\r\n";
}

TEST(KxRecordWriter, WritesItemsInOrderWithSpaceAfterColonAndQuotedValues) {
  TKxRecord record;
  record.Add(u"METHOD", u"POST");
  record.Add(u"ID", u"12");
  EXPECT_EQ(record.GetText(), u"{\r\nMETHOD: \"POST\",\r\nID: \"12\"\r\n}\r\n");
}

TEST(KxRecordWriter, RecordWithoutItems) {
  TKxRecord record;
  EXPECT_EQ(record.GetText(), u"{\r\n}\r\n");
  record.Add(u"A", u"1");
  record.Clear();
  // Clear leaves a record that writes the same text as a new one.
  EXPECT_EQ(record.GetText(), u"{\r\n}\r\n");
}

TEST(KxRecordWriter, ValueForms) {
  // Sixteen units is the longest value still written in quotes. The next one, 17, gets the prefix
  // \00000011\, the length as eight upper-case hexadecimal digits.
  const std::u16string sixteen(16, u'a');
  const std::u16string seventeen(17, u'b');
  const std::u16string twentySix(26, u'c');
  // These are 26 units, hence 0000001A. Its quotes and backslash need no escapes, because a reader
  // takes counted text by length.
  const std::u16string longWithSpecials = u"{\r\n\"quoted\\\" : }, and more";
  struct Case {
    std::u16string value;
    std::u16string written;
  } cases[] = {
      {u"", u"\"\""},
      {u"x", u"\"x\""},
      {u" ", u"\" \""},
      {sixteen, u"\"" + sixteen + u"\""},
      {seventeen, u"\\00000011\\" + seventeen},
      {twentySix, u"\\0000001A\\" + twentySix},
      {u"a\\b\"c", u"\"a\\\\b\\\"c\""},
      {u"\\\\srv", u"\"\\\\\\\\srv\""},
      {u"\r\n{}:,", u"\"\r\n{}:,\""},
      {u"\u00e9\u4e2d\U0001F600", u"\"\u00e9\u4e2d\U0001F600\""},
      // Counted values are written as they are, escapes and all; the count is in UTF-16 units.
      {longWithSpecials, u"\\0000001A\\" + longWithSpecials},
      {std::u16string(255, u'z'), u"\\000000FF\\" + std::u16string(255, u'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value.begin(), c.value.end()));
    EXPECT_EQ(TextOf(u"N", c.value), OneItem(u"N: " + c.written));
  }
}

TEST(KxRecordWriter, AppendTextAddsToTheBuffer) {
  TKxRecord first;
  first.Add(u"A", u"1");
  TKxRecord second;
  second.Add(u"LONG", std::u16string(40, u'x'));
  // The text already in the buffer must survive both calls.
  std::u16string text = u"prefix";
  first.AppendText(text);
  second.AppendText(text);
  EXPECT_EQ(text, u"prefix" + first.GetText() + second.GetText());
}

TEST(KxRecordWriter, NamesAreEscaped) {
  // Names are escaped like quoted values but get no quotes around them.
  EXPECT_EQ(TextOf(u"A\"B\\C", u"1"), OneItem(u"A\\\"B\\\\C: \"1\""));
}

TEST(KxRecordWriter, WithoutLengthPrefixEveryValueIsQuoted) {
  // Has 17 units, so it would be counted if the prefix were on. With it off the value is quoted,
  // and its inner quote must be escaped.
  const std::u16string seventeen = u"0123456789\"abcdef";
  EXPECT_EQ(TextOf(u"N", seventeen, false), OneItem(u"N: \"0123456789\\\"abcdef\""));
}

TEST(KxRecordWriter, RecordTextOfReader) {
  TKxFileRec reader;
  reader.AddValue(u"METHOD", u"GET");
  // The name was added as METHOD and is written as method: a reader lowers names on adding,
  // whereas a plain TKxRecord keeps them.
  EXPECT_EQ(reader.GetRecordText(), OneItem(u"method: \"GET\""));
}

TEST(KxRecordWriter, WriterGivesTheRecordsTextWhateverTheValuesPieces) {
  // Each case: the pieces of one value; the writer must write the text the record writes for
  // their concatenation, in both forms of the switch, at the quoted/counted boundary as well.
  const std::vector<std::vector<std::u16string>> cases = {
      {},
      {u""},
      {u"a", u"", u"b"},
      {u"0:", u"conststr", u":", u"RunQuery"},
      {u"12345678", u"12345678"},           // 16 units: quoted
      {u"12345678", u"12345678", u"9"},     // 17 units: counted
      {u"a\\b", u"\"", u"c\"\\"},        // escapes inside and across pieces
      {u"0:conststr:", u"{USER: \"me\", PATH: \"C:\\x\"}"},
      {std::u16string(300, u'q'), u"\r\n"},
  };
  for (bool lengthPrefixed : {true, false}) {
    TKxRecord record;
    record.SetLengthPrefixed(lengthPrefixed);
    // Existing text shows that the writer appends and does not overwrite.
    std::u16string written = u"kept";
    TKxRecordWriter writer(written, lengthPrefixed);
    int index = 0;
    for (const auto& pieces : cases) {
      std::u16string whole;
      for (const auto& piece : pieces) whole += piece;
      // The letter gives each item its own name, and the final quote makes both classes escape
      // names as well.
      const std::u16string name = u"N" + std::u16string(1, static_cast<char16_t>(u'a' + index++)) + u"\"";
      record.Add(name, whole);
      // A braced list has its length fixed in the source, so each number of pieces needs its own
      // call. The default passes four; a case with more pieces would need another branch.
      switch (pieces.size()) {
        case 0: writer.Add(name, {}); break;
        case 1: writer.Add(name, {pieces[0]}); break;
        case 2: writer.Add(name, {pieces[0], pieces[1]}); break;
        case 3: writer.Add(name, {pieces[0], pieces[1], pieces[2]}); break;
        default: writer.Add(name, {pieces[0], pieces[1], pieces[2], pieces[3]}); break;
      }
    }
    writer.Finish();
    // Both sides must choose the form from the total length: 8 + 8 + 1 units are counted, though
    // no single piece exceeds 16.
    EXPECT_EQ(written, u"kept" + record.GetText()) << "length-prefixed " << lengthPrefixed;
  }
}

TEST(KxRecordWriter, WriterWithoutItems) {
  std::u16string written;
  TKxRecordWriter writer(written);
  writer.Finish();
  EXPECT_EQ(written, u"{\r\n}\r\n");
}

}  // namespace
