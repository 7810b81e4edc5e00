/*
 * Drives the paste paths of TKxRichTextEditor through the application's clipboard. Each test puts
 * data there, pastes between the "x" and the "y" of a small editor, and reads back the text and
 * the character formats. The clipboard is shared by the whole process, so a test fills it before
 * its first paste and relies on nothing left by another.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>

#include "shared/ui/richtext/document_probe.h"
#include "ui/richtext/kx_rich_text_editor.h"

namespace {

// Red, struck-out text; \fs counts half points, so \fs48 asks for 24 points, and the blank before
// "big" ends the control word and is not text.
const char kPasted[] = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\strike\\fs48 big}";

void PutRichText() {
  auto* data = new QMimeData;
  data->setData("text/rtf", kPasted);
  // The clipboard takes ownership of the data, so nothing is deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

// An editor holding "xy" with the caret between the two.
struct Editor {
  Editor() {
    editor.setPlainText("xy");
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(1);
    // textCursor() hands out a copy, so the moved caret counts only once it is set back.
    editor.setTextCursor(cursor);
  }
  QTextCharFormat At(int position) { return CharFormatAt(*editor.document(), position); }
  TKxRichTextEditor editor;
};

void ExpectClipboardHoldsTheOriginalOnly() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // The list must hold this one format, so a paste that left a cleaned copy or an added text
  // format on the clipboard would fail here.
  EXPECT_EQ(data->formats(), QStringList{"text/rtf"});
  EXPECT_EQ(data->data("text/rtf"), QByteArray(kPasted));
}

TEST(RichTextEditorPaste, CleansRichTextToTheSubsetAtEightPoints) {
  Editor e;
  PutRichText();
  e.editor.paste();
  EXPECT_EQ(e.editor.toPlainText(), "xbigy");
  // The "x" is at position 0, so 1 to 3 are the pasted letters.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(e.At(i).fontPointSize(), 8.0) << i;
    EXPECT_EQ(e.At(i).foreground().color(), QColor(255, 0, 0)) << i;
    EXPECT_FALSE(e.At(i).fontStrikeOut()) << i;
  }
  EXPECT_EQ(e.editor.textCursor().position(), 4);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  ExpectClipboardHoldsTheOriginalOnly();
}

TEST(RichTextEditorPaste, PlainPasteTakesTheTextOnly) {
  Editor e;
  PutRichText();
  e.editor.PastePlain();
  EXPECT_EQ(e.editor.toPlainText(), "xbigy");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(e.At(i).hasProperty(QTextFormat::ForegroundBrush)) << i;
    EXPECT_FALSE(e.At(i).fontStrikeOut()) << i;
    EXPECT_EQ(e.At(i).fontPointSize(), 8.0) << i;
  }
  ExpectClipboardHoldsTheOriginalOnly();
  // the plain flag holds for one paste only
  e.editor.paste();
  // The second paste lands at the caret behind the first "big", so position 4 is its "b".
  EXPECT_EQ(e.At(4).foreground().color(), QColor(255, 0, 0));
}

TEST(RichTextEditorPaste, ReadOnlyEditorRefusesEveryPaste) {
  Editor e;
  e.editor.setReadOnly(true);
  PutRichText();
  e.editor.paste();
  e.editor.PastePlain();
  QGuiApplication::clipboard()->setText("plain");
  e.editor.paste();
  EXPECT_EQ(e.editor.toPlainText(), "xy");
}

TEST(RichTextEditorPaste, WithoutRichTextOrInPlainModeOnlyTextIsPasted) {
  Editor e;
  auto* data = new QMimeData;
  data->setText("t");
  data->setHtml("<b>html</b>");
  QGuiApplication::clipboard()->setMimeData(data);
  e.editor.paste();
  EXPECT_EQ(e.editor.toPlainText(), "xty");
  // Bold could come only from the HTML offered beside the text, so this shows that the HTML was
  // passed over.
  EXPECT_NE(e.At(1).fontWeight(), QFont::Bold);

  Editor plain;
  plain.editor.SetPlainText(true);
  auto* rich = new QMimeData;
  rich->setData("text/rtf", kPasted);
  rich->setText("p");
  QGuiApplication::clipboard()->setMimeData(rich);
  plain.editor.paste();
  EXPECT_EQ(plain.editor.toPlainText(), "xpy");
}

TEST(RichTextEditorPaste, MaxLengthCutsPlainText) {
  Editor e;
  e.editor.SetMaxLength(4);
  QGuiApplication::clipboard()->setText("abc");
  e.editor.paste();
  // "xy" already takes two of the four characters, so two of the three pasted ones fit.
  EXPECT_EQ(e.editor.toPlainText(), "xaby");
}

}  // namespace
