/*
 * Tables of small inputs fix the exact results of the string helpers: newline markers, message
 * formatting, blank characters and one-based searching.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/string_methods.h"

namespace {

// Each function replaces its own marker and leaves the other's as text, and the third replaces
// both. An unclosed marker stays, and in "<<\n>>" just the inner "<\n>" becomes a line break.
TEST(StringMethods, ReplaceNewLineMarkers) {
  struct Case {
    std::u16string text, newLine, newLine2, both;
  } cases[] = {
      {u"", u"", u"", u""},
      {u"plain", u"plain", u"plain", u"plain"},
      {u"a<\\n>b", u"a\r\nb", u"a<\\n>b", u"a\r\nb"},
      {u"a</n>b", u"a</n>b", u"a\r\nb", u"a\r\nb"},
      {u"<\\n><\\n></n>", u"\r\n\r\n</n>", u"<\\n><\\n>\r\n", u"\r\n\r\n\r\n"},
      {u"<\\n", u"<\\n", u"<\\n", u"<\\n"},
      {u"<<\\n>>", u"<\r\n>", u"<<\\n>>", u"<\r\n>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceNewLine(c.text), c.newLine);
    EXPECT_EQ(ReplaceNewLine2(c.text), c.newLine2);
    EXPECT_EQ(ReplaceTitleAndNewLines(c.text), c.both);
  }
}

TEST(StringMethods, ReplaceTitleAndFormat) {
  EXPECT_EQ(ReplaceTitleAndFormat(u"Server Error: %s in FRec: <\\n> %s.", u"bad", u"{A:1}"),
            u"Server Error: bad in FRec: \r\n {A:1}.");
  // %S takes a narrow UTF-8 string: the two bytes C3 A9 become one character.
  EXPECT_EQ(ReplaceTitleAndFormat(u"line #%d</n>%S", 7, "utf8 \xC3\xA9"), u"line #7\r\nutf8 \u00e9");
  EXPECT_EQ(ReplaceTitleAndFormat(u"no arguments"), u"no arguments");
}

TEST(StringMethods, BlankCharsAndSmallHelpers) {
  // The range reaches past Latin-1, so the no-break space at 0xA0 is shown not to count as blank.
  for (int c = 0; c < 0x200; ++c) {
    const bool blank = c == 32 || (c >= 9 && c <= 13);
    EXPECT_EQ(IsBlankChar(static_cast<char16_t>(c)), blank) << c;
  }
  EXPECT_EQ(std::u16string(BoolToYN(true)), u"Y");
  EXPECT_EQ(std::u16string(BoolToYN(false)), u"N");
  EXPECT_EQ(MinInt(3, -4), -4);
  EXPECT_EQ(MinInt(-4, 3), -4);
  EXPECT_EQ(MinInt(5, 5), 5);
}

TEST(StringMethods, PosAnsiAndLowerCaseFileName) {
  // Positions count from 1 and the first match wins. 0 means not found, which is also the result
  // for an empty search text.
  EXPECT_EQ(PosAnsi(u"b", u"abcb"), 2);
  EXPECT_EQ(PosAnsi(u"abc", u"abc"), 1);
  EXPECT_EQ(PosAnsi(u"x", u"abc"), 0);
  EXPECT_EQ(PosAnsi(u"", u"abc"), 0);
  EXPECT_EQ(PosAnsi(u"\u4e2d", u"a\u00e9\u4e2d"), 3);
  EXPECT_EQ(LowerCaseFileName(u"C:\\Program Files\\\u00c9T\u00c9.TXT"), u"c:\\program files\\\u00e9t\u00e9.txt");
}

}  // namespace
