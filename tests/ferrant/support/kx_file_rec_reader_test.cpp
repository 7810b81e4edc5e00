/*
 * Exercises the parser that turns brace-delimited text into records of name and value pairs. A
 * test hands the whole text to SetText, then each ReadRecord replaces the reader's current items
 * with those of the next record and returns false once the text is used up. Malformed text raises
 * ETransportError instead, with messages that carry a line number or report an unterminated
 * string. The helpers reduce a reader to its item list or to its error message, so that most cases
 * fit in tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/kx_file_rec.h"
#include "support/transport_error.h"

namespace {

using Items = std::vector<std::pair<std::u16string, std::u16string>>;

// Goes by index rather than by name, so order and duplicate names show up in the comparison.
Items ItemsOf(const TKxFileRec& reader) {
  Items items;
  for (int i = 0; i < reader.Count(); ++i)
    items.emplace_back(reader.Record().GetNameAt(i), reader.Record().GetValueAt(i));
  return items;
}

// Reads the first record of text; fails the test when there is none.
Items ReadOne(std::u16string text) {
  TKxFileRec reader;
  reader.SetText(std::move(text));
  EXPECT_TRUE(reader.ReadRecord());
  return ItemsOf(reader);
}

std::u16string ErrorOf(std::u16string text) {
  TKxFileRec reader;
  reader.SetText(std::move(text));
  try {
    // Reads on past good records, so an error in a later record is reported too. The loop ends at
    // the first false or at the exception.
    while (reader.ReadRecord()) {
    }
  } catch (const ETransportError& error) {
    return error.Message();
  }
  return u"(no error)";
}

TEST(KxFileRecReader, ReadsTheObjectModelsTextForm) {
  const std::u16string seventeen = u"0123456789abcdef!";
  const std::u16string text = u"{\r\nMETHOD:POST,\r\nID:12,\r\nNAME:,\r\nPATH:\"C:\\\\a b\",\r\nSPACE:\" \",\r\n"
                              u"LONG:\\00000011\\" + seventeen + u",\r\nQ:\"say \\\"hi\\\"\"\r\n}\r\n";
  const Items expected = {{u"method", u"POST"}, {u"id", u"12"},          {u"name", u""},           {u"path", u"C:\\a b"},
                          {u"space", u" "},     {u"long", seventeen},    {u"q", u"say \"hi\""}};
  EXPECT_EQ(ReadOne(text), expected);
}

TEST(KxFileRecReader, ReadsItsOwnWriterForm) {
  EXPECT_EQ(ReadOne(u"{\r\nMETHOD: \"POST\",\r\nID: \"12\",\r\nE: \"\"\r\n}\r\n"),
            (Items{{u"method", u"POST"}, {u"id", u"12"}, {u"e", u""}}));
}

TEST(KxFileRecReader, Tokens) {
  struct Case {
    // In bare tokens a backslash is an ordinary character, so \x stays \x. In quoted ones it
    // escapes a backslash or a quote, while \d keeps both characters. Quoted strings separated
    // only by white space are joined: "ab" and "cd" give abcd.
    std::u16string text;
    // The items expected even if the record fails later. With \00000003\a,} the count takes the
    // three characters "a,}", closing brace included, so the value is stored and the record then
    // has no end.
    Items items;
  } cases[] = {
      {u"{}", {}},
      {u"{ \r\n }", {}},
      {u"{A B:1}", {{u"a b", u"1"}}},
      {u"{Ab\u00c4:1}", {{u"ab\u00e4", u"1"}}},
      {u"{A:\\x}", {{u"a", u"\\x"}}},
      {u"{A:\\\\srv}", {{u"a", u"\\\\srv"}}},
      // A backslash and eight hexadecimal digits without the closing backslash: a bare token.
      {u"{A:\\0000001A,B:1}", {{u"a", u"\\0000001A"}, {u"b", u"1"}}},
      {u"{A:\\0000001G\\,B:1}", {{u"a", u"\\0000001G\\"}, {u"b", u"1"}}},
      {u"{A:\\0000", {{u"a", u"\\0000"}}},  // the record then ends too early (SyntaxErrors)
      {u"{A:\\00000003\\a,}", {{u"a", u"a,}"}}},
      {u"{A:\\00000003\\{}\n,B:2}", {{u"a", u"{}\n"}, {u"b", u"2"}}},
      {u"{A:\\0000000a\\0123456789}", {{u"a", u"0123456789"}}},
      // A count of 0 takes nothing; an ordinary token follows the second backslash.
      {u"{A:\\00000000\\xyz}", {{u"a", u"xyz"}}},
      {u"{A:\\00000000\\\"q r\"}", {{u"a", u"q r"}}},
      {u"{A:\\00000000\\,B:1}", {{u"a", u""}, {u"b", u"1"}}},
      {u"{A:\"ab\" \r\n \"cd\"}", {{u"a", u"abcd"}}},
      {u"{A:\"a\\\\b\\\"c\\d\"}", {{u"a", u"a\\b\"c\\d"}}},
      {u"{A:\"\"}", {{u"a", u""}}},
      {u"{A:}", {{u"a", u""}}},
      {u"{A:1\u000b2}", {{u"a", u"1\u000b2"}}},  // VT does not end a bare token
      {u"{\"Q N\":1}", {{u"q n", u"1"}}},
      {u"{A:x y}", {{u"a", u"x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    TKxFileRec reader;
    reader.SetText(c.text);
    // Stays false when ReadRecord throws, which lets the check below tell a failed record from a
    // complete one.
    bool read = false;
    try {
      read = reader.ReadRecord();
    } catch (const ETransportError&) {
      // Only the cut-off and misplaced-value cases fail, after their items were read.
    }
    // An empty record such as {} has no items to compare, so here it must be read successfully.
    // Cases with items may fail, since the comparison that follows still proves what was stored.
    EXPECT_TRUE(read || !c.items.empty());
    EXPECT_EQ(ItemsOf(reader), c.items);
  }
}

TEST(KxFileRecReader, SyntaxErrors) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"x{A:1}", u"Syntax error in line #1: \"{\" expected but \"x\" found"},
      {u"\r\n\r\n  y", u"Syntax error in line #3: \"{\" expected but \"y\" found"},
      {u"{A:1,}", u"Syntax error in line #1: Empty attribute"},
      {u"{:1}", u"Syntax error in line #1: Empty attribute"},
      {u"{\"\":1}", u"Syntax error in line #1: Empty attribute"},
      {u"{", u"Syntax error in line #1: Empty attribute"},
      {u"{A}", u"Syntax error in line #1: \":\" expected but \"}\" found"},
      {u"{A", u"Syntax error in line #1: \":\" expected but \"\" found"},
      {u"{A:1 B:2}", u"Syntax error in line #1: \"}\" or \",\" expected, but \"B\" found"},
      {u"{A:1", u"Syntax error in line #1: \"}\" or \",\" expected, but \"\" found"},
      {u"{A:\\0000", u"Syntax error in line #1: \"}\" or \",\" expected, but \"\" found"},
      {u"{\r\nA:1\r\nB", u"Syntax error in line #3: \"}\" or \",\" expected, but \"B\" found"},
      // Line feeds inside a counted value count as lines.
      {u"{A:\\00000003\\\n\n\n x}", u"Syntax error in line #4: \"}\" or \",\" expected, but \"x\" found"},
      {u"{A:\"\n\n\" x}", u"Syntax error in line #3: \"}\" or \",\" expected, but \"x\" found"},
      // A record after a good one: the line count goes on.
      {u"{A:1}\r\n{B:2}\r\nz", u"Syntax error in line #3: \"{\" expected but \"z\" found"},
      {u"{A:\"abc", u"Error reading from stream: Unterminated string."},
      {u"{A:\"abc\\", u"Error reading from stream: Unterminated string."},
      {u"{A:\"ab\" \"cd", u"Error reading from stream: Unterminated string."},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(ErrorOf(text), message);
  }
}

TEST(KxFileRecReader, CountPastTheEndIsUnterminated) {
  // The NUL is appended separately because a string built from a plain literal would stop at it.
  // Five characters do follow the count, but the NUL ends the text after "ab", so the value still
  // counts as cut off.
  std::u16string withNul = u"{A:\\00000005\\ab";
  withNul.push_back(u'\0');
  withNul += u"cd}";
  const std::u16string cases[] = {
      u"{A:\\00000005\\abc",
      u"{A:\\00000005\\abcd",
      withNul,
      u"{A:\\FFFFFFFF\\x}",
      u"{A:\\80000000\\x}",
      u"{A:\\00000001\\",
  };
  // Counts such as FFFFFFFF and 80000000 must be handled as too large, not as negative numbers or
  // as a request to take whatever is left.
  for (const std::u16string& text : cases) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(ErrorOf(text), u"Error reading from stream: Unterminated string.");
  }
  // Exactly as many characters as counted is fine, even at the very end of the text.
  EXPECT_EQ(ErrorOf(u"{A:\\00000005\\abcde}"), u"(no error)");
}

TEST(KxFileRecReader, RecordSequence) {
  TKxFileRec reader;
  reader.SetText(u"{\r\nA:1\r\n}\r\n{\r\n}\r\n{B: \"2\"}   \r\n");
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.GetValue(u"a"), u"1");
  ASSERT_TRUE(reader.ReadRecord());
  // A record without items still makes ReadRecord return true. Callers must therefore use the
  // return value, not Count, to detect the end of the text.
  EXPECT_EQ(reader.Count(), 0);
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.GetValue(u"B"), u"2");
  // Items of the earlier records are gone: each read starts from an empty record.
  EXPECT_EQ(reader.Count(), 1);
  EXPECT_FALSE(reader.ReadRecord());
  // The failed read also drops the last record's items, and asking again keeps returning false.
  EXPECT_EQ(reader.Count(), 0);
  EXPECT_FALSE(reader.ReadRecord());
}

TEST(KxFileRecReader, EmptyAndBlankTextsHoldNoRecord) {
  // The explicit lengths 6 and 7 keep the leading NUL and what follows it; without them the
  // strings would end at the NUL. A record behind the NUL is not seen.
  const std::u16string texts[] = {u"", u"  \r\n\t", std::u16string(u"\0{A:1}", 6), std::u16string(u" \0{A:1}", 7)};
  for (const std::u16string& text : texts) {
    TKxFileRec reader;
    reader.SetText(text);
    EXPECT_FALSE(reader.ReadRecord());
  }
}

TEST(KxFileRecReader, NulEndsTheText) {
  std::u16string text = u"{A:1}";
  text.push_back(u'\0');
  text += u"{B:2}";
  TKxFileRec reader;
  reader.SetText(text);
  EXPECT_TRUE(reader.ReadRecord());
  EXPECT_FALSE(reader.ReadRecord());
  // Parsing stops at the NUL, yet GetText gives back the full text, including the part that was
  // never parsed.
  EXPECT_EQ(reader.GetText(), text);
}

TEST(KxFileRecReader, LookUpIgnoresCase) {
  TKxFileRec reader;
  // The first and third names differ only in case. Both items are kept, a lookup by name finds the
  // first, and the second is reachable only by index.
  reader.SetText(u"{Error_Code:\"-1\",\u00c9T\u00c9:\"summer\",error_code:2}");
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.GetValue(u"ERROR_CODE"), u"-1");
  EXPECT_EQ(reader.GetValue(u"\u00e9t\u00e9"), u"summer");
  EXPECT_EQ(reader.GetValue(u"\u00c9T\u00c9"), u"summer");
  // A missing name gives the same empty string as an empty value; IndexOf, which returns -1, tells
  // them apart.
  EXPECT_EQ(reader.GetValue(u"missing"), u"");
  EXPECT_EQ(reader.Record().IndexOf(u"Error_code"), 0);
  // A lookup needs the whole name: the beginning of "error_code" does not match.
  EXPECT_EQ(reader.Record().IndexOf(u"error"), -1);
  EXPECT_EQ(reader.Record().GetValueAt(2), u"2");
  EXPECT_EQ(reader.Record().GetValueAt(3), u"");
  EXPECT_EQ(reader.Record().GetValueAt(-1), u"");
}

TEST(KxFileRecReader, WithoutLengthPrefixACountIsABareToken) {
  // With false the reader does not recognise counts, so the digits and both backslashes become
  // part of the value.
  TKxFileRec reader(false);
  reader.SetText(u"{A:\\00000003\\abc}");
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.GetValue(u"a"), u"\\00000003\\abc");
}

TEST(KxFileRecReader, LongCountedValuesAcrossBlocks) {
  std::u16string value;
  // Puts a line feed at each multiple of 50 from 0 on, which makes 100 in 5000 characters.
  for (int i = 0; i < 5000; ++i) value.push_back(static_cast<char16_t>(i % 50 == 0 ? u'\n' : u'a' + i % 26));
  TKxRecord record;
  record.Add(u"PAD", std::u16string(1000, u'p'));
  record.Add(u"BIG", value);
  record.Add(u"AFTER", u"x");
  TKxFileRec reader;
  reader.SetText(record.GetText());
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.GetValue(u"big"), value);
  EXPECT_EQ(reader.GetValue(u"after"), u"x");
  // Line 1 "{", PAD on 2, BIG starts on 3 and holds 100 line feeds, AFTER follows on a new line.
  EXPECT_EQ(reader.LineNumber(), 3 + 100 + 1 + 1);
}

TEST(KxFileRecReader, ClearReleasesTheText) {
  TKxFileRec reader;
  reader.SetText(u"{A:1}");
  ASSERT_TRUE(reader.ReadRecord());
  reader.Clear();
  EXPECT_EQ(reader.Count(), 0);
  EXPECT_THROW(reader.GetText(), ETransportError);
  // A cleared reader raises instead of returning false, so "no text set" differs from "no more
  // records". SetText makes it usable again.
  EXPECT_THROW(static_cast<void>(reader.ReadRecord()), ETransportError);
  reader.SetText(u"{B:2}");
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.GetValue(u"b"), u"2");
}

}  // namespace
