/*
 * Runs TKxEasyRichEdit, which converts between HTML, RTF and plain text, by loading one form and
 * reading another. Text enters through SetHtml, LoadRtf, InsertHtml or Paste, stands in a
 * QTextDocument, and leaves through GetHtml, SaveRtf, ConvertRtf, Copy or GetTextBuffer. Three
 * switches shape the way: narrowing reduces the formats to a small set, plain mode takes markup as
 * literal text, and read-only refuses RTF and pasting. The clipboard and the global
 * RightToLeftText outlive a converter, so tests fill the first themselves and reset the second
 * through a guard.
 */
#include "ui/richtext/kx_easy_rich_edit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QTextBlock>
#include <QTextList>
#include <string>

#include "shared/ui/richtext/document_probe.h"
#include "ui/richtext/right_to_left_text.h"

namespace {

std::string Text(const KxByteStream& stream) {
  // The length comes from the stream, so the bytes need no terminating zero.
  return std::string(reinterpret_cast<const char*>(stream.Bytes().data()), stream.Size());
}

KxByteStream Stream(const std::string& text) {
  KxByteStream stream;
  stream.Write(text.data(), text.size());
  return stream;
}

// A converter as the editor makes it: narrowing on.
struct Narrowing : TKxEasyRichEdit {
  Narrowing() { SetStripKxUnsupportedTags(true); }
};

// Sets the global reading direction for one scope. The destructor puts back false rather than the
// earlier value, so guards must not be nested.
class RightToLeftGuard {
 public:
  explicit RightToLeftGuard(bool on) { RightToLeftText = on; }
  ~RightToLeftGuard() { RightToLeftText = false; }
};

TEST(EasyRichEdit, StartsAsTheDesignedConverter) {
  TKxEasyRichEdit converter;
  EXPECT_EQ(converter.Font().family(), "Arial");
  EXPECT_EQ(converter.Font().pointSize(), 8);
  EXPECT_EQ(converter.ReadingOrder(), Qt::LeftToRight);
  EXPECT_FALSE(converter.StripKxUnsupportedTags());
  EXPECT_TRUE(converter.WordWrap());
  EXPECT_FALSE(converter.WantTabs());
  EXPECT_EQ(converter.SearchMatchFormat().background().color(), QGuiApplication::palette().color(QPalette::Highlight));
  EXPECT_FALSE(RightToLeftText);
}

TEST(EasyRichEdit, SetHtmlTakesMarkupOnlyInTheHtmlFrame) {
  Narrowing converter;
  // Without the html frame the tags are literal text. Loading also leaves Modified false, whereas
  // LoadRtf sets it.
  converter.SetHtml("<b>x</b>");
  EXPECT_EQ(converter.Document().toPlainText(), "<b>x</b>");
  EXPECT_FALSE(converter.Modified());

  converter.SetHtml("<html><body>a<P>b</body></html>");
  // The unclosed <P> does not start a second block: "a" and "b" share one, parted by the line
  // separator U+2028, which GetHtml then writes as <br>.
  EXPECT_EQ(BlockTexts(converter.Document()), QString::fromUtf16(u"a\u2028b"));
  EXPECT_FALSE(converter.Modified());
  EXPECT_EQ(converter.GetHtml(), "<html><body>a<br>b</body></html>");

  converter.SetPlainText(true);
  // In plain mode the frame no longer matters, and the whole string becomes the text.
  converter.SetHtml("<html><body><b>x</b></body></html>");
  EXPECT_EQ(converter.Document().toPlainText(), "<html><body><b>x</b></body></html>");
}

TEST(EasyRichEdit, PlainModeDropsTrailingLineBreaks) {
  TKxEasyRichEdit converter;
  converter.SetPlainText(true);
  converter.SetHtml("a\r\nb\r\n\r\n");
  // Only the two breaks at the end go; the one between "a" and "b" stays.
  EXPECT_EQ(converter.GetHtml(), "a\r\nb");
}

TEST(EasyRichEdit, NarrowsHtmlToTheSubset) {
  Narrowing converter;
  // Each text run is a single letter of its own, so the checks below can find a run by searching
  // the plain text for its letter.
  converter.SetHtml(
      "<html><body><font face=\"Courier\" size=\"7\">f</font><a href=\"http://x\">l</a><img src=\"p.png\">"
      "<span style=\"background-color:#00ff00\">g</span><b>b</b><i>i</i><u>u</u><font color=\"#ff0000\">r</font>"
      "<font color=\"#000000\">k</font><sup>p</sup></body></html>");
  const QString html = converter.GetHtml();
  EXPECT_TRUE(html.startsWith("<html><body>")) << html.toStdString();
  EXPECT_TRUE(html.endsWith("</body></html>")) << html.toStdString();
  // The link loses its tag and address in the output, but its text has to stay.
  EXPECT_TRUE(html.contains(">l<")) << html.toStdString();
  // Black is on this list as well: the run marked #000000 is imported with no colour at all, so
  // there is none to write.
  for (const char* gone : {"face", "size", "href", "src", "bgcolor", "background", "Courier", "#000000", "<a", "<img"}) {
    EXPECT_FALSE(html.contains(gone, Qt::CaseInsensitive)) << gone << " in " << html.toStdString();
  }
  for (const char* kept : {"<b>b</b>", "<i>i</i>", "<u>u</u>", "<font color=\"#ff0000\">r</font>"}) {
    EXPECT_TRUE(html.contains(kept)) << kept << " not in " << html.toStdString();
  }
  // the imported runs: the default font, no position, links kept
  const QString text = converter.Document().toPlainText();
  // The anchor is still in the document after GetHtml has run, so links are left out in writing,
  // while fonts and positions are already dropped on import.
  const QTextCharFormat link = CharFormatAt(converter.Document(), static_cast<int>(text.indexOf('l')));
  EXPECT_TRUE(link.isAnchor());
  EXPECT_EQ(link.fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(link.fontPointSize(), 8.0);
  EXPECT_EQ(CharFormatAt(converter.Document(), static_cast<int>(text.indexOf('p'))).verticalAlignment(),
            QTextCharFormat::AlignNormal);
  EXPECT_FALSE(CharFormatAt(converter.Document(), static_cast<int>(text.indexOf('k'))).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(EasyRichEdit, ClosesOpenListsBeforeTheEnd) {
  Narrowing converter;
  // Neither the item nor the list is closed in the input, so the closing tag checked below has to
  // come from the converter.
  converter.SetHtml("<html><body><ul><li>a</body></html>");
  const QString html = converter.GetHtml();
  EXPECT_TRUE(html.endsWith("</ul></body></html>")) << html.toStdString();
  EXPECT_TRUE(html.contains("<ul><li>a")) << html.toStdString();

  converter.SetHtml("<html><body><ol><li>a<ul><li>b</body></html>");
  // Nested lists must close from the inside out: the inner </ul> before the outer </ol>.
  EXPECT_TRUE(converter.GetHtml().endsWith("</ul></ol></body></html>")) << converter.GetHtml().toStdString();
}

TEST(EasyRichEdit, AlignsImportedParagraphsByTheReadingOrder) {
  for (bool rightToLeft : {false, true}) {
    RightToLeftGuard guard(rightToLeft);
    Narrowing converter;
    // Centring is asked for so that the test can see it overruled by the side the reading order
    // starts from.
    converter.SetHtml("<html><body><p align=\"center\">a</p></body></html>");
    const Qt::Alignment alignment = converter.Document().firstBlock().blockFormat().alignment();
    EXPECT_TRUE(alignment & (rightToLeft ? Qt::AlignRight : Qt::AlignLeft)) << rightToLeft;
    KxByteStream rtf;
    converter.SaveRtf(rtf);
    // \qr and \ql are the RTF words for right and left alignment, so the side is checked in the
    // written text as well as in the document.
    EXPECT_NE(Text(rtf).find(rightToLeft ? "\\qr" : "\\ql"), std::string::npos) << Text(rtf);
  }
}

TEST(EasyRichEdit, RtfRoundTripKeepsTheSubsetOnly) {
  TKxEasyRichEdit plain;  // no narrowing: what the document holds reaches the RTF
  // The text is written straight into the document, past any import filter, so that the strikeout,
  // the font, the size and the link are really there to be saved.
  QTextCursor cursor(&plain.Document());
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setFontItalic(true);
  format.setFontUnderline(true);
  format.setFontStrikeOut(true);
  format.setForeground(QColor(255, 0, 0));
  format.setFontFamilies({"Courier New"});
  format.setFontPointSize(20);
  format.setAnchor(true);
  format.setAnchorHref("http://x");
  cursor.insertText("t", format);
  KxByteStream rtf;
  plain.SaveRtf(rtf);

  Narrowing converter;
  converter.LoadRtf(rtf);
  EXPECT_TRUE(converter.Modified());
  // Bold, italic, underline and colour come through; the strikeout and the link are gone, and
  // Courier New at 20 points has become Arial at 8.
  const QTextCharFormat read = CharFormatAt(converter.Document(), 0);
  EXPECT_EQ(read.fontWeight(), QFont::Bold);
  EXPECT_TRUE(read.fontItalic());
  EXPECT_TRUE(read.fontUnderline());
  EXPECT_EQ(read.foreground().color(), QColor(255, 0, 0));
  EXPECT_FALSE(read.fontStrikeOut());
  EXPECT_FALSE(read.isAnchor());
  EXPECT_EQ(read.fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(read.fontPointSize(), 8.0);
}

TEST(EasyRichEdit, ReadsUnicodeEscapes) {
  Narrowing converter;
  // The number is decimal: 8364 is U+20AC. The question mark is the substitute for readers without
  // Unicode and must not show up in the text.
  KxByteStream rtf = Stream("{\\rtf1 \\u8364?}");
  converter.LoadRtf(rtf);
  EXPECT_EQ(converter.Document().toPlainText(), QString::fromUtf16(u"\u20ac"));
}

TEST(EasyRichEdit, RtfImportDropsIndentsAndBullets) {
  Narrowing converter;
  // Centred, with left, first-line and right indents given in twips, 1440 to the inch; \li720 is
  // half an inch. All of it has to fall away.
  KxByteStream rtf = Stream("{\\rtf1\\pard\\qc\\li720\\fi-360\\ri100 a\\par}");
  converter.LoadRtf(rtf);
  const QTextBlockFormat block = converter.Document().firstBlock().blockFormat();
  EXPECT_EQ(block.leftMargin(), 0);
  EXPECT_EQ(block.rightMargin(), 0);
  EXPECT_EQ(block.textIndent(), 0);
  EXPECT_TRUE(block.alignment() & Qt::AlignLeft);
}

TEST(EasyRichEdit, ConvertRtfDropsTheEmptyLastLine) {
  Narrowing converter;
  // The last \par opens a third, empty paragraph. Narrowing removes it, which leaves "a\nb"
  // instead of "a\nb\n".
  KxByteStream source = Stream("{\\rtf1 a\\par b\\par }");
  KxByteStream target;
  converter.ConvertRtf(source, target);
  EXPECT_EQ(converter.Document().toPlainText(), "a\nb");
  // This is how an empty last paragraph would look in the output, directly before the closing
  // brace.
  EXPECT_EQ(Text(target).find("\\par\n\\pard\\ql }"), std::string::npos) << Text(target);

  TKxEasyRichEdit keeping;  // without narrowing the last line stays
  KxByteStream again = Stream("{\\rtf1 a\\par b\\par }");
  KxByteStream out;
  keeping.ConvertRtf(again, out);
  EXPECT_EQ(keeping.Document().toPlainText(), "a\nb\n");
}

TEST(EasyRichEdit, ReadOnlyOrPlainConvertersLoadNoRtf) {
  for (bool plainMode : {false, true}) {
    Narrowing converter;
    converter.SetHtml("keep");
    converter.SetPlainText(plainMode);
    // One switch at a time: the first pass is read-only but not plain, the second plain but not
    // read-only, so each has to block the loading by itself.
    converter.SetReadOnly(!plainMode);
    KxByteStream source = Stream("{\\rtf1 new}");
    KxByteStream target;
    converter.LoadRtf(source);
    converter.ConvertRtf(source, target);
    EXPECT_EQ(converter.Document().toPlainText(), "keep");
    // A refused ConvertRtf writes nothing to the target, not even an empty RTF frame.
    EXPECT_EQ(target.Size(), 0u);
  }
}

TEST(EasyRichEdit, InsertHtmlAtTheEndOrAPosition) {
  Narrowing converter;
  converter.SetHtml("<html><body><ul><li>ab</li></ul></body></html>");
  converter.Cursor().setPosition(1);
  // -1 stands for the end of the text, wherever the caret is. Unlike SetHtml, InsertHtml reads
  // markup without the html frame.
  converter.InsertHtml("<b>X</b>", -1);
  EXPECT_EQ(converter.Document().toPlainText(), "abX");
  EXPECT_TRUE(converter.Modified());
  // The text was inserted at the end of a list item, and the block has lost its bullet by it.
  EXPECT_EQ(converter.Document().firstBlock().textList(), nullptr);
  // The caret has moved from 1 to 2, the place where the "X" went in, and stands before it, not
  // behind.
  EXPECT_EQ(converter.Cursor().position(), 2);
  EXPECT_EQ(CharFormatAt(converter.Document(), 2).fontWeight(), QFont::Bold);

  converter.InsertHtml("<HTML>Y</HTML>", 0);
  EXPECT_EQ(converter.Document().toPlainText(), "YabX");

  TKxEasyRichEdit plain;
  plain.SetPlainText(true);
  plain.SetHtml("ab");
  plain.InsertHtml("<b>c</b>", 1);
  // Plain mode inserts the tags as characters too, here at position 1 between "a" and "b".
  EXPECT_EQ(plain.Document().toPlainText(), "a<b>c</b>b");
  EXPECT_FALSE(plain.Cursor().hasSelection());
}

TEST(EasyRichEdit, PastesRichTextAtTheCaretInPlaceOfTheSelection) {
  Narrowing converter;
  converter.SetHtml("xaay");
  converter.Cursor().setPosition(1);
  // Cursor() gives access to the converter's own cursor, so these calls move the real caret.
  // Anchor 1 and position 3 select the two letters "aa".
  converter.Cursor().setPosition(3, QTextCursor::KeepAnchor);
  auto* data = new QMimeData;
  data->setData("text/rtf", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\strike big}");
  // The text differs from the RTF on purpose: "big" in the result proves that the RTF was taken,
  // and the plain converter below gets "plain" from the same clipboard.
  data->setText("plain");
  QGuiApplication::clipboard()->setMimeData(data);
  converter.Paste();
  EXPECT_EQ(converter.Document().toPlainText(), "xbigy");
  EXPECT_TRUE(converter.Modified());
  EXPECT_EQ(CharFormatAt(converter.Document(), 1).foreground().color(), QColor(255, 0, 0));
  EXPECT_FALSE(CharFormatAt(converter.Document(), 1).fontStrikeOut());

  converter.SetReadOnly(true);
  converter.Paste();
  EXPECT_EQ(converter.Document().toPlainText(), "xbigy");

  TKxEasyRichEdit plain;
  plain.SetPlainText(true);
  plain.Paste();
  EXPECT_EQ(plain.Document().toPlainText(), "plain");
}

TEST(EasyRichEdit, CopiesTheSelectionAsTextAndRtf) {
  Narrowing converter;
  converter.SetHtml("<html><body>a<b>bc</b>d</body></html>");
  converter.Cursor().setPosition(1);
  converter.Cursor().setPosition(3, QTextCursor::KeepAnchor);
  converter.Copy();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), "bc");
  EXPECT_TRUE(data->data("text/rtf").contains("\\b"));
  // Copying must leave the document as it was.
  EXPECT_EQ(converter.GetHtml(), "<html><body>a<b>bc</b>d</body></html>");
}

TEST(EasyRichEdit, WindowTextIsCutToTheBuffer) {
  Narrowing converter;
  converter.SetHtml("<html><body>abc</body></html>");
  char16_t buffer[8];
  // The size includes the terminating zero: a buffer of 8 takes 7 characters, and the result
  // counts those without the zero.
  EXPECT_EQ(converter.GetTextBuffer(buffer, 8), 7);
  EXPECT_EQ(std::u16string(buffer), u"<html><");
  char16_t whole[64];
  // 12 characters of opening tags, 3 of text and 14 of closing tags make 29, which fits into 64.
  EXPECT_EQ(converter.GetTextBuffer(whole, 64), 29);
  EXPECT_EQ(std::u16string(whole), u"<html><body>abc</body></html>");
  // With size 0 there is no room even for the terminating zero, and the result is 0.
  EXPECT_EQ(converter.GetTextBuffer(whole, 0), 0);
}

TEST(EasyRichEdit, ShiftEnterEndsTheList) {
  Narrowing converter;
  converter.SetHtml("<html><body><ul><li>a</li></ul></body></html>");
  converter.Cursor().movePosition(QTextCursor::End);
  converter.KeyDown(Qt::Key_Return, Qt::ShiftModifier);
  const QTextBlock block = converter.Cursor().block();
  EXPECT_EQ(block.textList(), nullptr);
  EXPECT_EQ(block.blockFormat().indent(), 0);
  EXPECT_EQ(block.blockFormat().leftMargin(), 0);
  // The first paragraph is still a list item; only the new one has left the list.
  EXPECT_NE(converter.Document().firstBlock().textList(), nullptr);
}

}  // namespace
