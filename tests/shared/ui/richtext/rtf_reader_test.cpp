/*
 * Feeds RTF strings to ReadRtf and checks the QTextDocument that it fills through a QTextCursor.
 * Plain text, character formats and paragraph formats are tested apart, and the last test inserts
 * into a document that already holds text. Formats are looked up by character position in the
 * result, so a letter added to an input shifts the offsets asserted after it.
 */
#include "ui/richtext/rtf_reader.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <string>

#include "shared/ui/richtext/document_probe.h"

namespace {

QTextDocument* Read(QTextDocument& document, std::string_view rtf) {
  QTextCursor cursor(&document);
  ReadRtf(rtf, cursor);
  return &document;
}

TEST(RtfReader, ReadsTextParagraphsAndEscapes) {
  const struct {
    const char* rtf;
    const char16_t* text;
  } cases[] = {
      {"{\\rtf1 a\\par b\\par }", u"a\nb\n"},
      {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", u"caf\u00e9 \u20ac"},
      {"{\\rtf1 \\u8364?}", u"\u20ac"},
      {"{\\rtf1\\uc2 \\u8364 xyz}", u"\u20acz"},
      {"{\\rtf1 \\u-10179?\\u-8704?}", u"\U0001F600"},
      {"{\\rtf1\\ansicpg65001 \\'e2\\'82\\'ac}", u"\u20ac"},
      {"{\\rtf1 a\\line b\\tab c}", u"a\u2028b\tc"},
      {"{\\rtf1 \\{x\\}\\\\}", u"{x}\\"},
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\*\\generator W;}{\\stylesheet{s0 Normal;}}x}", u"x"},
      {"{\\rtf1{\\pntext 1.}{\\*\\unknown skip}\\foo12 y}", u"y"},
      {"{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}", u"link"},
      // malformed: what was read before the fault stays
      {"{\\rtf1 ab{\\b c", u"abc"},
      {"{\\rtf1 ab\\", u"ab"},
      {"{\\rtf1 ab\\'4", u"ab"},
      {"{\\rtf1 a}}b", u"a"},
      {"", u""},
      // control characters and the document's own structure marks are no text
      {"{\\rtf1 a\x01" "b\\'02\\u13?\\u8233?\\u65532?\\u-560?c}", u"abc"},
  };
  for (const auto& c : cases) {
    QTextDocument document;
    Read(document, c.rtf);
    // BlockTexts keeps U+2028 apart from a block end, which toPlainText would turn into the same
    // newline.
    EXPECT_EQ(BlockTexts(document), QString::fromStdU16String(c.text)) << c.rtf;
  }
}

TEST(RtfReader, ReadsCharacterAttributes) {
  QTextDocument document;
  Read(document,
       "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
       "{\\b b}{\\i i}{\\ul u\\ulnone n}{\\strike s}{\\cf1\\cb2 c}{\\f1\\fs48 f}{\\super p}{\\sub d}{\\b\\b0 o}}");
  // The offsets below index this string, so the test stops here if it differs.
  ASSERT_EQ(document.toPlainText(), "biunscfpdo");
  EXPECT_EQ(CharFormatAt(document, 0).fontWeight(), QFont::Bold);
  EXPECT_TRUE(CharFormatAt(document, 1).fontItalic());
  EXPECT_TRUE(CharFormatAt(document, 2).fontUnderline());
  EXPECT_FALSE(CharFormatAt(document, 3).fontUnderline());
  EXPECT_TRUE(CharFormatAt(document, 4).fontStrikeOut());
  // Colour numbers count from the empty entry before the first semicolon, which is 0; \cf1 is
  // therefore red and \cb2 blue.
  EXPECT_EQ(CharFormatAt(document, 5).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(CharFormatAt(document, 5).background().color(), QColor(0, 0, 255));
  EXPECT_EQ(CharFormatAt(document, 6).fontFamilies().toStringList(), QStringList{"Courier New"});
  // \fs counts half points: 48 / 2 = 24.
  EXPECT_EQ(CharFormatAt(document, 6).fontPointSize(), 24.0);
  EXPECT_EQ(CharFormatAt(document, 7).verticalAlignment(), QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(CharFormatAt(document, 8).verticalAlignment(), QTextCharFormat::AlignSubScript);
  EXPECT_NE(CharFormatAt(document, 9).fontWeight(), QFont::Bold);
}

TEST(RtfReader, ReadsLinksAndParagraphProperties) {
  QTextDocument document;
  Read(document,
       "{\\rtf1\\pard\\qr\\li200\\ri100\\fi-40 r\\par\\pard\\qc c\\par\\pard\\qj j\\par\\pard "
       "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt l}} t}");
  QTextBlock block = document.begin();
  EXPECT_TRUE(block.blockFormat().alignment() & Qt::AlignRight);
  // Indents are in twips, 20 to a point: 200 / 20 = 10, 100 / 20 = 5 and -40 / 20 = -2.
  EXPECT_EQ(block.blockFormat().leftMargin(), 10.0);
  EXPECT_EQ(block.blockFormat().rightMargin(), 5.0);
  EXPECT_EQ(block.blockFormat().textIndent(), -2.0);
  block = block.next();
  EXPECT_TRUE(block.blockFormat().alignment() & Qt::AlignHCenter);
  block = block.next();
  EXPECT_TRUE(block.blockFormat().alignment() & Qt::AlignJustify);
  block = block.next();
  EXPECT_EQ(block.text(), "l t");
  const QTextCharFormat link = CharFormatAt(document, block.position());
  EXPECT_TRUE(link.isAnchor());
  EXPECT_EQ(link.anchorHref(), "http://x");
  // In "l t" the t stands two characters in, past the field, so the anchor must have ended with
  // its group.
  EXPECT_FALSE(CharFormatAt(document, block.position() + 2).isAnchor());
}

TEST(RtfReader, InsertsAtTheCursorKeepingTheRest) {
  QTextDocument document;
  document.setPlainText("xy");
  QTextCursor cursor(&document);
  cursor.setPosition(1);
  ReadRtf("{\\rtf1 big}", cursor);
  EXPECT_EQ(document.toPlainText(), "xbigy");
  // The cursor ends behind the inserted text: 1 + 3 = 4.
  EXPECT_EQ(cursor.position(), 4);
}

}  // namespace
