/*
 * Tests TKxFileRec on records held in a string. Reading mostly runs through ReadAll, which gathers
 * the whole records and the final error message; writing goes through AddValue, WriteRecord and
 * GetText. The table of texts fixes the grammar, and the tests after it look at what one reader
 * carries from call to call: its record, its line count and its token buffer. A text has to be set
 * before the first read or write.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "records/kx_file_rec.h"
#include "text/exceptions.h"

namespace {

using Items = std::vector<std::pair<std::u16string, std::u16string>>;

Items ItemsOf(const TKxRecord& record) {
  Items items;
  for (int i = 0; i < record.Count(); ++i) items.emplace_back(record.GetNameAt(i), record.GetValueAt(i));
  return items;
}

// Characters outside ASCII become '?', so two texts that differ only in such characters come out
// equal. That suits ASCII messages and traces, not the comparison of values.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Reads records until the reader answers false or raises: the records read and the message of
// the error (empty when it ended with false).
struct Outcome {
  std::vector<Items> records;
  std::u16string error;
};

Outcome ReadAll(TKxFileRec& reader) {
  Outcome outcome;
  try {
    while (reader.ReadRecord()) outcome.records.push_back(ItemsOf(reader.Record()));
  } catch (const Exception& e) {
    // Whole records read before the error stay in the outcome. The items of the record that failed
    // do not get there; they remain in reader.Record().
    outcome.error = e.Message();
  }
  return outcome;
}

Outcome ReadAll(const std::u16string& text, bool lengthPrefixed) {
  TKxFileRec reader(lengthPrefixed);
  reader.SetText(text);
  return ReadAll(reader);
}

// Unlike the syntax errors, this message carries no line number.
constexpr char16_t kUnterminated[] = u"Error reading from stream: Unterminated string.";

// An expected {{}} is one record without items, while {} is no record at all: a pair of braces
// gives the first, an empty or blank text the second.
TEST(KxFileRecReader, TextsAndWhatTheyGive) {
  struct Case {
    std::u16string text;
    bool lengthPrefixed;
    std::vector<Items> records;
    std::u16string error;
  };
  const Case cases[] = {
      {u"{}", false, {{}}, u""},
      {u"{ }", false, {{}}, u""},
      {u"{\r\n}\r\n", true, {{}}, u""},
      {u"", false, {}, u""},
      {u"  \r\n", false, {}, u""},
      {u"{a:1,b:2}{c:3}", false, {{{u"a", u"1"}, {u"b", u"2"}}, {{u"c", u"3"}}}, u""},
      {u"{a 1}", false, {}, u"Syntax error in line #1: \":\" expected but \"}\" found"},
      {u"{:1}", false, {}, u"Syntax error in line #1: Empty attribute"},
      {u"{a:1 2}", false, {}, u"Syntax error in line #1: \"}\" or \",\" expected, but \"2\" found"},
      {u"x{", false, {}, u"Syntax error in line #1: \"{\" expected but \"x\" found"},
      {u"{a:1;}", false, {{{u"a", u"1;"}}}, u""},
      {u"{a:\"open", false, {}, kUnterminated},
      {u"{a:\"open\\", false, {}, kUnterminated},
      {u"{Name:\"x\"}", false, {{{u"name", u"x"}}}, u""},
      {u"{a:\\00000003\\xyz}", true, {{{u"a", u"xyz"}}}, u""},
      {u"{a:\\00000003\\x}z}", true, {{{u"a", u"x}z"}}}, u""},
      {u"{a:\\0000000G}", true, {{{u"a", u"0000000G"}}}, u""},
      {u"{a:\\12345678x}", true, {{{u"a", u"12345678x"}}}, u""},
      {u"{a:\\00000003\\xyz}", false, {{{u"a", u"\\00000003\\xyz"}}}, u""},
      {u"{a:\\0000000a\\0123456789}", true, {{{u"a", u"0123456789"}}}, u""},
      // A count of 0 is no value: the token after it is read.
      {u"{a:\\00000000\\\"q\"}", true, {{{u"a", u"q"}}}, u""},
      {u"{a:\"ab\" \"cd\"}", false, {{{u"a", u"abcd"}}}, u""},
      {u"{a:\"ab\"\r\n\t\"cd\"}", false, {{{u"a", u"abcd"}}}, u""},
      {u"{a:\"a\\\\b\\\"c\\x\"}", false, {{{u"a", u"a\\b\"c\\x"}}}, u""},
      // The object model's form: no blank after the colon, bare values, empty values as nothing.
      {u"{\r\nMETHOD:POST,\r\nNAME:,\r\nID:12\r\n}\r\n", true,
       {{{u"method", u"POST"}, {u"name", u""}, {u"id", u"12"}}}, u""},
      {u"{A:}", false, {{{u"a", u""}}}, u""},
      {u"{a b :1}", false, {{{u"a b ", u"1"}}}, u""},
      {u"{\"Quoted Name\":1}", false, {{{u"quoted name", u"1"}}}, u""},
      {u"{a:1,}", false, {}, u"Syntax error in line #1: Empty attribute"},
      {u"{a:1", false, {}, u"Syntax error in line #1: \"}\" or \",\" expected, but \"\" found"},
      {u"{a", false, {}, u"Syntax error in line #1: \":\" expected but \"\" found"},
      {u"{a:{b:1}}", false, {}, u"Syntax error in line #1: \"}\" or \",\" expected, but \"{\" found"},
      {u"{a:1}{", false, {{{u"a", u"1"}}}, u"Syntax error in line #1: Empty attribute"},
      {std::u16string(u"{a:1}\0{b:2}", 11), false, {{{u"a", u"1"}}}, u""},
  };
  for (const Case& c : cases) {
    // The flag is part of the trace because the same text appears with both settings and gives
    // different values.
    SCOPED_TRACE(Narrow(c.text) + (c.lengthPrefixed ? " (length-prefixed)" : ""));
    const Outcome outcome = ReadAll(c.text, c.lengthPrefixed);
    EXPECT_EQ(outcome.records, c.records);
    EXPECT_EQ(Narrow(outcome.error), Narrow(c.error));
  }
}

// The second item is already stored when the stray 3 raises the error, so a failed ReadRecord
// leaves a partly filled record behind.
TEST(KxFileRecReader, AnErrorKeepsTheItemsReadBeforeIt) {
  TKxFileRec reader;
  reader.SetText(u"{a:1,B:2 3}");
  EXPECT_THROW((void)reader.ReadRecord(), Exception);
  EXPECT_EQ(ItemsOf(reader.Record()), (Items{{u"a", u"1"}, {u"b", u"2"}}));
}

TEST(KxFileRecReader, LinesCountFromOneAndGoOnAcrossTexts) {
  TKxFileRec reader;
  reader.SetText(u"{a:1\r\n\r\n;}");
  Outcome outcome = ReadAll(reader);
  EXPECT_EQ(Narrow(outcome.error), "Syntax error in line #3: \"}\" or \",\" expected, but \";\" found");
  // A line feed that ends a bare token is given back and taken again: counted once.
  reader.SetText(u"\n{a:1\n,\nb\n:\"x\ny\"\n}{c\n;");
  outcome = ReadAll(reader);
  EXPECT_EQ(outcome.records, (std::vector<Items>{{{u"a", u"1"}, {u"b", u"x\ny"}}}));
  // The count stood at 3 after the first text. Seven more line feeds, among them the one inside
  // the quoted value, bring it to 10.
  EXPECT_EQ(Narrow(outcome.error), "Syntax error in line #10: \":\" expected but \";\" found");
  // Clear drops the text but not the line count: the two line feeds taken as a counted name and
  // the one after the last brace lead from 10 to 13.
  reader.Clear();
  reader.SetText(u"{\\00000002\\\n\n:1}{\n");
  // Set after the text but before its first read, the flag still applies to it.
  reader.SetLengthPrefixed(true);
  outcome = ReadAll(reader);
  EXPECT_EQ(outcome.records, (std::vector<Items>{{{u"\n\n", u"1"}}}));
  EXPECT_EQ(Narrow(outcome.error), "Syntax error in line #13: Empty attribute");
}

TEST(KxFileRecReader, NamesAreLowerCasedAndFoundInAnyCase) {
  TKxFileRec reader;
  reader.SetText(u"{Name:\"x\"}");
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.Record().GetNameAt(0), u"name");
  EXPECT_EQ(reader.GetValue(u"NAME"), u"x");
  // AddValue lower-cases the name as reading does, beyond ASCII as well, and puts the item after
  // those already read.
  reader.AddValue(u"\u00C9T\u00C9", u"summer");
  EXPECT_EQ(reader.Record().GetNameAt(1), u"\u00e9t\u00e9");
  EXPECT_EQ(reader.GetValue(u"\u00C9t\u00C9"), u"summer");
  // A missing name gives an empty string, which cannot be told from an item with an empty value.
  EXPECT_EQ(reader.GetValue(u"missing"), u"");
  reader.ClearRecord();
  EXPECT_EQ(reader.Record().Count(), 0);
}

TEST(KxFileRecReader, ReadingBeforeATextRaises) {
  TKxFileRec reader;
  try {
    (void)reader.ReadRecord();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot determine end of file - no file is open");
  }
  reader.SetText(u"{a:1}");
  // Clear takes the text away, so the next read raises although {a:1} was still unread.
  reader.Clear();
  EXPECT_THROW((void)reader.ReadRecord(), Exception);
}

// The prefix asks for 0x7FFFFFFF characters but only four are left. They all become the value,
// closing brace included, so the reader then misses the brace at the end of the text. The buffer
// stays at its first step of 1024, since it follows the characters read and not the count.
TEST(KxFileRecReader, ALargeCountCostsOnlyWhatTheTextHolds) {
  TKxFileRec reader(true);
  reader.SetText(u"{a:\\7FFFFFFF\\xyz}");
  const Outcome outcome = ReadAll(reader);
  EXPECT_EQ(Narrow(outcome.error), "Syntax error in line #1: \"}\" or \",\" expected, but \"\" found");
  EXPECT_EQ(ItemsOf(reader.Record()), (Items{{u"a", u"xyz}"}}));
  EXPECT_EQ(reader.TokenCapacity(), 1024u);
}

TEST(KxFileRecReader, TheTokenBufferGrowsByDoublingSteps) {
  TKxFileRec reader;
  EXPECT_EQ(reader.TokenCapacity(), 0u);
  const std::u16string big(5000, u'v');
  // One value is quoted and one is bare, and both are longer than the first step of 1024.
  reader.SetText(u"{a:\"" + big + u"\",b:" + std::u16string(1100, u'w') + u"}");
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.GetValue(u"a"), big);
  EXPECT_EQ(reader.GetValue(u"b").size(), 1100u);
  // 1024, then +1024, +2048, +4096 within the one token; kept for the next.
  EXPECT_EQ(reader.TokenCapacity(), 8192u);
  reader.Clear();
  EXPECT_EQ(reader.TokenCapacity(), 0u);
}

TEST(KxFileRecWriter, WritesTheRecordToItsText) {
  TKxFileRec writer;
  // Nothing is read from this text, yet the new record lands behind it: writing to a text appends
  // at its end.
  writer.SetText(u"{old:1}\r\n");
  writer.AddValue(u"Id", u"12");
  writer.AddValue(u"Text", u"a \"b\"");
  writer.WriteRecord();
  EXPECT_EQ(writer.GetText(), u"{old:1}\r\n{\r\nid: \"12\",\r\ntext: \"a \\\"b\\\"\"\r\n}\r\n");

  // Reading back undoes the escapes; the names come out as AddValue lower-cased them.
  TKxFileRec reader;
  reader.SetText(writer.GetText());
  const Outcome outcome = ReadAll(reader);
  EXPECT_EQ(outcome.records, (std::vector<Items>{{{u"old", u"1"}}, {{u"id", u"12"}, {u"text", u"a \"b\""}}}));
  EXPECT_EQ(outcome.error, u"");
}

TEST(KxFileRecWriter, WritingWithoutATextRaises) {
  TKxFileRec writer;
  writer.AddValue(u"a", u"1");
  try {
    writer.WriteRecord();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot write string - no file is opened");
  }
  // Fetching the text without one being set also raises, but with a message of its own.
  try {
    (void)writer.GetText();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Error using KxStream: Trying to read string buffer, but it is not used here.");
  }
}

}  // namespace
