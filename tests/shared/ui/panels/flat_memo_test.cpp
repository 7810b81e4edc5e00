/*
 * Covers the memo's colours, its text access, its spelling keys, its handling of Escape and a
 * change of reading order. Colours come from the global style when UpdateStyle runs, so the tests
 * set the style first and then compare the memo. Key tests send events to the memo and let
 * scripted dialogs answer, so that no modal box waits for a user. Text goes in and out as HTML,
 * and OnChange counts the changes told.
 */
#include "ui/panels/flat_memo.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QTextBlock>

#include "shared/ui/buttons/flat_test_support.h"
#include "shared/ui/spell/spell_runner.h"
#include "support/qt/ui_test_support.h"
#include "ui/buttons/flat_button.h"
#include "ui/forms/modal_result.h"
#include "ui/spell/kx_spell_dialog.h"
#include "ui/spell/kx_thesaurus_dialog.h"

namespace {

using kxtest::StyleColour;

class FlatMemoTest : public ::testing::Test {
 protected:
  kxtest::UiModuleScope module_;
};

TEST_F(FlatMemoTest, StartsWithFlatBarsAndTakesTheMemoColours) {
  GlobalStyleObject()->SetMemoColorBackground(KxRgb(250, 250, 200));
  GlobalStyleObject()->SetMemoColorReadOnly(KxRgb(200, 210, 220));
  GlobalStyleObject()->SetButtonColorBorder(KxRgb(9, 8, 7));
  // The read-only state picks the colour and parentColor changes nothing: true, true, false still
  // gives 200, 210, 220. With ignoreReadonlyColor a read-only memo keeps the 1, 2, 3 it had
  // before.
  const struct {
    bool readOnly;
    bool parentColor;
    bool ignoreReadonlyColor;
    QColor colour;
  } cases[] = {
      {false, false, false, {250, 250, 200}}, {true, false, false, {200, 210, 220}}, {true, true, false, {200, 210, 220}},
      {false, true, false, {250, 250, 200}},  {true, false, true, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    TFlatMemo memo;
    EXPECT_TRUE(memo.FlatScrollBars());
    EXPECT_FALSE(memo.WantEscapes());
    QPalette start = memo.palette();
    // A marker colour that neither style value equals, so a base colour left alone by UpdateStyle
    // can be told from one it set.
    start.setColor(QPalette::Base, QColor(1, 2, 3));
    memo.setPalette(start);
    memo.setReadOnly(c.readOnly);
    memo.SetParentColor(c.parentColor);
    memo.SetIgnoreReadonlyColor(c.ignoreReadonlyColor);
    memo.UpdateStyle();
    EXPECT_EQ(memo.Color(), c.colour) << c.readOnly << c.parentColor << c.ignoreReadonlyColor;
    if (!c.ignoreReadonlyColor) {
      EXPECT_EQ(memo.BorderColor(), QColor(9, 8, 7));
    }
  }
  TFlatMemo memo;
  memo.resize(100, 60);
  memo.setReadOnly(true);
  memo.UpdateStyle();
  EXPECT_EQ(kxtest::PixelAt(kxtest::SavedGrab(memo, QStringLiteral("memo_read_only")), 50, 30), QColor(200, 210, 220));
}

TEST_F(FlatMemoTest, WritingTheTextTellsOneChangeOnlyWhenItDiffers) {
  TFlatMemo memo;
  int changes = 0;
  memo.OnChange = [&] { ++changes; };
  ITextAccess& access = memo;
  access.WriteText(QStringLiteral("<html><body>first</body></html>"));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(memo.toPlainText().contains(QStringLiteral("first")));
  changes = 0;
  // Writing back exactly what was read is no difference, so no change may be told; a listener that
  // writes the text again would otherwise loop.
  access.WriteText(access.ReadText());
  EXPECT_EQ(changes, 0);
  access.WriteText(QStringLiteral("<html><body>second</body></html>"));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(access.ReadText().contains(QStringLiteral("second")));
  // Typing still tells each change.
  changes = 0;
  memo.insertPlainText(QStringLiteral("x"));
  EXPECT_EQ(changes, 1);
}

TEST_F(FlatMemoTest, F7ChecksAndShiftF7OpensTheThesaurusWithTheReadOnlyState) {
  TFlatMemo memo;
  memo.setPlainText(QStringLiteral("teh happy"));
  // Read-only memos may still be checked, but the dialog must offer none of the commands that
  // change the text, and "teh" stays.
  memo.setReadOnly(true);
  TSpellDialogCommands offered;
  kxtest::ScriptedDialogs<TKxSpellDialog> spell;
  spell.Add([&](TKxSpellDialog& dialog) {
    offered = dialog.VisibleCommands();
    EXPECT_EQ(dialog.Word(), QStringLiteral("teh"));
    // The script has to close the dialog itself, or the call from the key press would not come
    // back.
    dialog.CommandButton(sdcClose)->click();
  });
  // The event is built and sent by hand so that its accepted flag can be read afterwards.
  QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
  QCoreApplication::sendEvent(&memo, &f7);
  EXPECT_TRUE(f7.isAccepted());
  EXPECT_EQ(spell.Shown(), 1);
  EXPECT_FALSE(offered & kChangingSpellCommands);
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("teh happy"));

  memo.setReadOnly(false);
  QTextCursor cursor = memo.textCursor();
  // In "teh happy" the second word starts at 4, so position 6 lies inside it, and the thesaurus
  // must take the whole word around the cursor.
  cursor.setPosition(6);
  memo.setTextCursor(cursor);
  TThesaurusDialogCommands thesaurus;
  kxtest::ScriptedDialogs<TKxThesaurusDialog> thesaurusDialogs;
  thesaurusDialogs.Add([&](TKxThesaurusDialog& dialog) {
    thesaurus = dialog.VisibleCommands();
    EXPECT_EQ(dialog.Word(), QStringLiteral("happy"));
    dialog.CommandButton(tdcClose)->click();
  });
  QKeyEvent shiftF7(QEvent::KeyPress, Qt::Key_F7, Qt::ShiftModifier);
  QCoreApplication::sendEvent(&memo, &shiftF7);
  EXPECT_TRUE(shiftF7.isAccepted());
  EXPECT_EQ(thesaurusDialogs.Shown(), 1);
  // Replace is offered now because the memo was made writable again before the key press.
  EXPECT_TRUE(thesaurus.testFlag(tdcReplace));
}

TEST_F(FlatMemoTest, OtherFunctionKeysGoOnToTheWindow) {
  TFlatMemo memo;
  memo.setPlainText(QStringLiteral("teh"));
  // Has no script added; it is here to count, and the count must stay at zero.
  kxtest::ScriptedDialogs<TKxSpellDialog> none;
  for (Qt::Key key : {Qt::Key_F6, Qt::Key_F8}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&memo, &press);
    // A press left unaccepted is what Qt passes on to the parent widget.
    EXPECT_FALSE(press.isAccepted()) << key;
  }
  EXPECT_EQ(none.Shown(), 0);
}

TEST_F(FlatMemoTest, EscapeClosesTheDialogThroughItsCancelButtonUnlessTheMemoWantsIt) {
  // Without WantEscapes the key must act as a click on the cancel button, hiding the dialog with
  // mrCancel. With it the dialog stays open and its result is still the 0 it started with.
  for (bool wantEscapes : {false, true}) {
    QDialog dialog;
    dialog.resize(200, 150);
    auto* memo = new TFlatMemo(&dialog);
    memo->SetWantEscapes(wantEscapes);
    auto* cancel = new TFlatButton(QStringLiteral("Cancel"), &dialog);
    cancel->move(100, 120);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    ASSERT_TRUE(kxtest::ShowActive(dialog));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_EQ(dialog.isVisible(), wantEscapes) << wantEscapes;
    EXPECT_EQ(dialog.result(), wantEscapes ? 0 : int(mrCancel)) << wantEscapes;
  }
}

TEST_F(FlatMemoTest, AReadingOrderChangeKeepsTheText) {
  TFlatMemo memo;
  memo.SetText(QStringLiteral("<html><body><b>bold</b> plain</body></html>"));
  const QString before = memo.Text();
  // Stops here if the bold was lost already, since two equally stripped texts would compare as
  // equal below.
  ASSERT_TRUE(before.contains(QStringLiteral("<b>bold</b>"))) << before.toStdString();
  memo.setLayoutDirection(Qt::RightToLeft);
  // The text is the same although the block is now aligned to the right, so the alignment does not
  // show in what Text() returns.
  EXPECT_EQ(memo.Text(), before);
  EXPECT_TRUE(memo.toPlainText().contains(QStringLiteral("bold plain"))) << memo.toPlainText().toStdString() << " / " << before.toStdString();
  // The right-to-left alignment of the editor's handling stays.
  EXPECT_TRUE(memo.document()->firstBlock().blockFormat().alignment() & Qt::AlignRight);
  memo.setLayoutDirection(Qt::LeftToRight);
}

}  // namespace
