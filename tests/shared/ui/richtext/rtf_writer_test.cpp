/*
 * Builds formatted documents, writes them with WriteRtf and checks both the RTF text and what
 * ReadRtf makes of it. The first test is a round trip, so it depends on the reader as much as on
 * the writer. The second looks at the RTF alone, for the narrow option.
 */
#include "ui/richtext/rtf_writer.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "shared/ui/richtext/document_probe.h"
#include "ui/richtext/rtf_reader.h"

namespace {

// The default font stands in where a run names no font or size, which is why "b" reads back at 8
// points.
RtfWriteOptions Arial8() {
  RtfWriteOptions options;
  options.defaultFont = QFont("Arial");
  options.defaultFont.setPointSize(8);
  return options;
}

TEST(RtfWriter, WritesTheSubsetThatReadsBack) {
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setFontUnderline(true);
  cursor.insertText("b", bold);
  QTextCharFormat red;
  red.setForeground(QColor(255, 0, 0));
  red.setFontItalic(true);
  red.setFontStrikeOut(true);
  red.setFontPointSize(20);
  // The euro sign, the braces, the backslash and the surrogate pair would each break or vanish if
  // written raw.
  cursor.insertText(QString::fromUtf16(u"\u20ac{\\}\U0001F600"), red);
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  cursor.insertBlock(right);
  // The empty format keeps the red run's attributes out of the second paragraph.
  cursor.insertText(QString::fromUtf16(u"a\tb\u2028c"), QTextCharFormat());

  const std::string rtf = WriteRtf(document, Arial8());
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil Arial;}}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\colortbl ;\\red255\\green0\\blue0;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\u8364?"), std::string::npos) << rtf;
  // Read as unsigned, since a signed char of 0x80 or more would be negative and pass the
  // comparison.
  for (unsigned char c : rtf) EXPECT_LT(c, 0x80);

  QTextDocument back;
  QTextCursor reader(&back);
  ReadRtf(rtf, reader);
  EXPECT_EQ(BlockTexts(back), QString::fromUtf16(u"b\u20ac{\\}\U0001F600\na\tb\u2028c"));
  EXPECT_EQ(CharFormatAt(back, 0).fontWeight(), QFont::Bold);
  EXPECT_TRUE(CharFormatAt(back, 0).fontUnderline());
  EXPECT_EQ(CharFormatAt(back, 0).fontPointSize(), 8.0);
  // Position 1 is the euro sign, the first character of the red run.
  const QTextCharFormat second = CharFormatAt(back, 1);
  EXPECT_EQ(second.foreground().color(), QColor(255, 0, 0));
  EXPECT_TRUE(second.fontItalic());
  EXPECT_TRUE(second.fontStrikeOut());
  EXPECT_EQ(second.fontPointSize(), 20.0);
  EXPECT_TRUE(back.lastBlock().blockFormat().alignment() & Qt::AlignRight);
  EXPECT_TRUE(back.firstBlock().blockFormat().alignment() & Qt::AlignLeft);
}

// When narrowing, the block's centring and the run's 30 points are both dropped: alignment follows
// rightToLeft, and the size is the default 8 points, written as 8 * 2 = 16 half points. Kept, the
// run's own size would appear as \fs60.
TEST(RtfWriter, NarrowingAlignsByReadingOrderAndWritesTheDefaultSize) {
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat big;
  big.setFontPointSize(30);
  cursor.insertText("a", big);
  QTextBlockFormat centre;
  centre.setAlignment(Qt::AlignHCenter);
  cursor.setBlockFormat(centre);
  for (bool rightToLeft : {false, true}) {
    RtfWriteOptions options = Arial8();
    options.narrow = true;
    options.rightToLeft = rightToLeft;
    const std::string rtf = WriteRtf(document, options);
    EXPECT_NE(rtf.find(rightToLeft ? "\\pard\\qr" : "\\pard\\ql"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\fs16 a"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\fs60"), std::string::npos) << rtf;
  }
}

}  // namespace
