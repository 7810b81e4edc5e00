/*
 * Tests the editor widget itself: its start settings, the HTML it takes and gives, its keys,
 * scroll bars, border and toolbar. Tests that need focus, key presses or a real layout use
 * EditorWindow, the others a bare editor. Part of the editor's work waits in the event queue, so
 * such tests run processEvents between the action and the check. The style object, the language,
 * RightToLeftText and the toolbar maker are global state, which a test or a helper object sets and
 * clears again.
 */
#include "ui/richtext/kx_rich_text_editor.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QVBoxLayout>
#include <QWidget>

#include "shared/translate/language_start.h"
#include "ui/richtext/right_to_left_text.h"
#include "ui/style/kx_style_object.h"

namespace {

// A window holding one editor, shown on the offscreen platform.
struct EditorWindow {
  EditorWindow() {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the parent and deletes the editor, so the raw pointer is valid as long as the
    // window is.
    editor = new TKxRichTextEditor(&window);
    layout->addWidget(editor);
    window.resize(240, 160);
    window.show();
    window.activateWindow();
    editor->setFocus();
    // An ASSERT returns from the function and cannot be used in a constructor, so a window that is
    // not exposed is reported here and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Changing an editor's layout direction changes this global, and a value left at true would
  // reach the tests that follow.
  ~EditorWindow() { RightToLeftText = false; }

  QWidget window;
  TKxRichTextEditor* editor = nullptr;
};

TEST(RichTextEditor, StartsWithTheDesignedSettings) {
  // The style object has to exist before the border colour is read from it, and the inner block
  // destroys the editor before the object is freed.
  CreateGlobalStyleObject();
  {
    TKxRichTextEditor editor;
    EXPECT_EQ(editor.BorderColor(), ColorWordToQColor(GlobalStyleObject()->FrameColorBorder()));
    EXPECT_FALSE(editor.FlatScrollBars());
    EXPECT_TRUE(editor.StripKxUnsupportedTags());
    EXPECT_FALSE(editor.WantTabs());
    EXPECT_TRUE(editor.WantReturns());
    EXPECT_FALSE(editor.HideScrollBars());
    EXPECT_EQ(editor.lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(editor.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(editor.ToolbarPosition(), 4);
    EXPECT_TRUE(editor.ToolbarShown());
    // There is no toolbar yet. Position 4 and "shown" are values the editor holds itself and hands
    // over once a toolbar is made.
    EXPECT_EQ(editor.Toolbar(), nullptr);
  }
  FreeGlobalStyleObject();
}

TEST(RichTextEditor, TextSpeaksNormalisedHtml) {
  TKxRichTextEditor editor;
  editor.SetText("<html><body><b>bold</b> and <font color=\"#ff0000\">red</font></body></html>");
  EXPECT_EQ(editor.toPlainText(), "bold and red");
  EXPECT_FALSE(editor.Modified());
  // The text comes back in the editor's own form, with the paragraph inside a div that the input
  // did not have.
  EXPECT_EQ(editor.Text(), "<html><body><div><b>bold</b> and <font color=\"#ff0000\">red</font></div></body></html>");

  // Set by hand, so that the next SetText is seen to clear it.
  editor.SetModified(true);
  editor.SetText("");
  EXPECT_EQ(editor.toPlainText(), "");
  EXPECT_FALSE(editor.Modified());

  editor.SetText("<b>not html</b>");  // no frame: the markup is the text
  EXPECT_EQ(editor.toPlainText(), "<b>not html</b>");
  EXPECT_FALSE(editor.Modified());

  editor.SetPlainText(true);
  editor.SetText("<html><body>x</body></html>");
  EXPECT_EQ(editor.Text(), "<html><body>x</body></html>");
}

TEST(RichTextEditor, ChangeNoticesWhileLoadingLeaveTheTextUnmodified) {
  TKxRichTextEditor editor;
  int changes = 0;
  // Starts as true, so the check below can pass only if a notice really came and saw the text
  // unmodified.
  bool modifiedInNotice = true;
  editor.OnChange = [&] {
    ++changes;
    modifiedInNotice = editor.Modified();
  };
  editor.SetText("<html><body>x</body></html>");
  EXPECT_GT(changes, 0);
  EXPECT_FALSE(modifiedInNotice);
}

TEST(RichTextEditor, EastAsianLanguagesNeitherWrapNorHideBars) {
  // 0x0411 is the Windows language identifier for Japanese. It is in force before the editor is
  // made, because the settings are read right after construction.
  kxtest::LanguageStart japanese(0x0411);
  ASSERT_TRUE(IsJapaneseLocale());
  TKxRichTextEditor editor;
  EXPECT_EQ(editor.lineWrapMode(), QTextEdit::NoWrap);
  EXPECT_EQ(editor.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(editor.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(RichTextEditor, CtrlTPutsEightBlanksBeforeAnyWindowShortcut) {
  EditorWindow w;
  int fired = 0;
  // A rival for the same key on the window; its count tells whether the editor or the window got
  // the key press.
  QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_T), &w.window);
  QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
  w.editor->setPlainText("xabcy");
  QTextCursor cursor = w.editor->textCursor();
  cursor.setPosition(1);
  cursor.setPosition(4, QTextCursor::KeepAnchor);
  w.editor->setTextCursor(cursor);
  QTest::keyClick(w.editor, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(w.editor->toPlainText(), "x        y");
  // The selected "abc" gives way to eight blanks, so the caret goes from 1 to 1 + 8 = 9.
  EXPECT_EQ(w.editor->textCursor().position(), 9);
  EXPECT_EQ(fired, 0);

  w.editor->setReadOnly(true);  // a read-only editor leaves Ctrl+T to the window
  QTest::keyClick(w.editor, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(w.editor->toPlainText(), "x        y");
  EXPECT_EQ(fired, 1);
}

TEST(RichTextEditor, ShiftEnterLeavesTheParagraphWithoutBulletAndIndent) {
  EditorWindow w;
  w.editor->setPlainText("item");
  // The cursor is a copy, but it edits the same document, so the list is there without setting the
  // cursor back.
  w.editor->textCursor().createList(QTextListFormat::ListDisc);
  ASSERT_NE(w.editor->document()->firstBlock().textList(), nullptr);
  QTextCursor cursor = w.editor->textCursor();
  cursor.movePosition(QTextCursor::End);
  w.editor->setTextCursor(cursor);
  QTest::keyClick(w.editor, Qt::Key_Return, Qt::ShiftModifier);
  const QTextBlock block = w.editor->textCursor().block();
  EXPECT_EQ(block.textList(), nullptr);
  EXPECT_EQ(block.blockFormat().indent(), 0);
  EXPECT_EQ(block.blockFormat().leftMargin(), 0);
}

TEST(RichTextEditor, ShiftInsertPastesLaterAndIsSwallowed) {
  EditorWindow w;
  QGuiApplication::clipboard()->setText("clip");
  w.editor->setPlainText("");
  QTest::keyClick(w.editor, Qt::Key_Insert, Qt::ShiftModifier);
  // The key press inserts nothing by itself; the paste runs with the queued events. "clip" must
  // then appear once, not twice.
  EXPECT_EQ(w.editor->toPlainText(), "");
  QCoreApplication::processEvents();
  EXPECT_EQ(w.editor->toPlainText(), "clip");
}

// Where the vertical bar's middle is, across the editor.
int BarCentreX(TKxRichTextEditor& editor) {
  QScrollBar* bar = editor.verticalScrollBar();
  // The bar's own rectangle says nothing about its side, so its centre is mapped to the editor's
  // coordinates.
  return bar->mapTo(&editor, bar->rect().center()).x();
}

TEST(RichTextEditor, RightToLeftReadsFromTheRight) {
  EditorWindow w;
  w.editor->SetFlatScrollBars(true);
  // The flat look is a style sheet on the bars, so an empty sheet below means that the look is
  // switched off.
  EXPECT_FALSE(w.editor->verticalScrollBar()->styleSheet().isEmpty());
  w.editor->setPlainText("a\nb");
  w.editor->setLayoutDirection(Qt::RightToLeft);
  EXPECT_TRUE(RightToLeftText);
  // Paragraphs that were there before the change are realigned too, not just new ones.
  for (QTextBlock block = w.editor->document()->begin(); block.isValid(); block = block.next()) {
    EXPECT_TRUE(block.blockFormat().alignment() & Qt::AlignRight);
  }
  EXPECT_TRUE(w.editor->verticalScrollBar()->styleSheet().isEmpty());
  EXPECT_TRUE(w.editor->horizontalScrollBar()->styleSheet().isEmpty());
  w.editor->SetText("");
  w.editor->setPlainText(QString(40, u'\n'));  // more lines than fit: the bar shows
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.editor->verticalScrollBar()->isVisible());
  EXPECT_LT(BarCentreX(*w.editor), w.editor->width() / 2);

  w.editor->setLayoutDirection(Qt::LeftToRight);
  EXPECT_FALSE(RightToLeftText);
  // Only the look was suspended, not the setting: back in left-to-right the flat bars return
  // without another call.
  EXPECT_FALSE(w.editor->verticalScrollBar()->styleSheet().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_GT(BarCentreX(*w.editor), w.editor->width() / 2);
}

TEST(RichTextEditor, VerticalBarFollowsTheFittingLines) {
  EditorWindow w;
  EXPECT_GT(w.editor->FittingLineCount(), 2);
  w.editor->setPlainText("one line");
  QCoreApplication::processEvents();
  EXPECT_EQ(w.editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Forty line breaks make 41 lines, far more than the 160-pixel-high window can show.
  w.editor->setPlainText(QString(40, u'\n'));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(RichTextEditor, BorderColourPaintsTheOuterRing) {
  EditorWindow w;
  w.editor->SetBorderColor(Qt::red);
  const QImage image = w.editor->grab().toImage();
  for (int x : {2, image.width() / 2}) EXPECT_EQ(QColor(image.pixel(x, 0)), QColor(Qt::red)) << x;
  EXPECT_EQ(QColor(image.pixel(0, image.height() / 2)), QColor(Qt::red));
  // A point well inside must not be red, or an editor filled with the colour would pass as well.
  EXPECT_NE(QColor(image.pixel(image.width() / 4, image.height() / 2)), QColor(Qt::red));
}

// A toolbar that records what the editor does with it.
struct FakeToolbar : IRichEditToolbar {
  // The counter belongs to the test and is held by reference, so the toolbar's end can be seen
  // without touching the deleted object.
  explicit FakeToolbar(int& alive) : alive(alive) { ++alive; }
  ~FakeToolbar() override { --alive; }
  int DockPosition() const override { return position; }
  void SetDockPosition(int value) override { position = value; }
  bool Shown() const override { return shown; }
  void SetShown(bool value) override { shown = value; }
  void Hide() override { hidden = true; }
  int& alive;
  int position = 0;
  bool shown = false;
  bool hidden = false;
};

TEST(RichTextEditor, ToolbarComesWithTheFocusWhereItWasLeft) {
  int alive = 0;
  FakeToolbar* last = nullptr;
  SetRichEditToolbarMaker([&](TKxCustomRichTextEditor&) {
    auto toolbar = std::make_unique<FakeToolbar>(alive);
    // The editor gets the ownership, so this pointer may be used only while alive is 1.
    last = toolbar.get();
    return toolbar;
  });
  {
    EditorWindow w;
    auto* other = new QTextEdit(&w.window);
    w.window.layout()->addWidget(other);
    w.editor->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(alive, 1);
    // The fake starts at 0 and not shown, so 4 and true must have come from the editor.
    EXPECT_EQ(last->position, 4);
    EXPECT_TRUE(last->shown);
    last->position = 1;  // the user docks it at the top and hides it
    last->shown = false;
    // Losing the focus destroys the toolbar, but the editor first takes over its position and
    // visibility, which the next toolbar then receives.
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(w.editor->ToolbarPosition(), 1);
    EXPECT_FALSE(w.editor->ToolbarShown());
    w.editor->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(alive, 1);
    EXPECT_EQ(last->position, 1);
    EXPECT_FALSE(last->shown);
    other->setFocus();
    QCoreApplication::processEvents();
  }
  // The maker refers to local variables of this test, so it must be removed before they go out of
  // scope.
  SetRichEditToolbarMaker({});
  EXPECT_EQ(alive, 0);
}

}  // namespace
