/*
 * Runs the spell checker and the thesaurus on real edit controls, with scripted steps in place of
 * a user. CheckControl opens a dialog for a doubtful word; the runner hands it to the next queued
 * step, which inspects it and clicks a button, and the checker acts on the result. Steps must be
 * added before the call that shows their dialog, and a dialog without a step fails the test. The
 * checker keeps its commands and its modal setting between calls, and several tests read that
 * state afterwards.
 */
#include "ui/spell/kx_spell_checker.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <stdexcept>

#include "kx/files.h"
#include "settings/settings.h"
#include "shared/ui/spell/spell_runner.h"
#include "ui/forms/form_helpers.h"
#include "ui/spell/kx_spell_dialog.h"
#include "ui/spell/kx_thesaurus_dialog.h"
#include "ui/spell/spell_dictionaries.h"

namespace {

using SpellDialogs = kxtest::ScriptedDialogs<TKxSpellDialog>;
using ThesaurusDialogs = kxtest::ScriptedDialogs<TKxThesaurusDialog>;

void Click(TKxSpellDialog& dialog, TSpellDialogCommand command) {
  // A failed ASSERT leaves just this helper; the dialog then closes with the result 0 that the
  // runner had set.
  ASSERT_TRUE(dialog.VisibleCommands().testFlag(command)) << command;
  dialog.CommandButton(command)->click();
}

// Adds nothing to QTextEdit but the interface, by which the checker tells controls that need a
// modal check.
class ModalSpellEdit : public QTextEdit, public IModalSpellCheck {
 public:
  using QTextEdit::QTextEdit;
};

class SpellCheckerTest : public ::testing::Test {
 protected:
  kxtest::UiModuleScope module_;
};

TEST_F(SpellCheckerTest, IsSetUpWithItsKeyNameAndTheDictionaryBesideTheModule) {
  TKxSpellChecker* checker = GetSpellChecker();
  EXPECT_EQ(GetSpellChecker(), checker);
  EXPECT_EQ(checker->SpellCheckKey(), 118);
  EXPECT_EQ(checker->ConfigurationName(), QStringLiteral("Corvana"));
  EXPECT_EQ(checker->DictionaryFolder(), GetModuleDir() + u"Dictionary\\");
  EXPECT_EQ(checker->Dictionaries().Languages(), QStringList{QStringLiteral("en_US")});
  // The mask is empty only if both commands are missing, while testFlags below needs all of its
  // commands to be present.
  EXPECT_FALSE(checker->VisibleCommands() & (sdcUndo | sdcHelp));
  EXPECT_TRUE(checker->VisibleCommands().testFlags(sdcIgnore | sdcIgnoreAll | sdcAdd | sdcClose));
  EXPECT_TRUE(checker->ModalDialog());
  EXPECT_TRUE(checker->PersonalWordList().ends_with(u"\\Brindle\\Corvana.dic"));
}

TEST_F(SpellCheckerTest, AReadOnlyControlIsOfferedNoChangeAnEditableOneIsAndChangeReplaces) {
  TKxSpellChecker* checker = GetSpellChecker();
  QTextEdit edit(QStringLiteral("teh cat"));
  TSpellDialogCommands offered;
  QString selected;
  SpellDialogs dialogs;
  dialogs.Add([&](TKxSpellDialog& dialog) {
    // Read inside the step, while the dialog is open, and compared after the check has returned.
    offered = dialog.VisibleCommands();
    EXPECT_EQ(dialog.Word(), QStringLiteral("teh"));
    EXPECT_TRUE(dialog.Suggestions().contains(QStringLiteral("the")));
    Click(dialog, sdcIgnore);
  });
  checker->CheckControl(&edit, true);
  // A read-only control must be offered none of the changing commands; the editable one below must
  // be offered all of them.
  EXPECT_FALSE(offered & kChangingSpellCommands);
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("teh cat"));

  dialogs.Add([&](TKxSpellDialog& dialog) {
    offered = dialog.VisibleCommands();
    // The checker selects the doubtful word in the control while it asks, so that the user sees it
    // in its place.
    selected = edit.textCursor().selectedText();
    kxtest::SavedGrab(dialog, QStringLiteral("spell_dialog"));
    dialog.SetReplacement(QStringLiteral("the"));
    Click(dialog, sdcChange);
  });
  checker->CheckControl(&edit, false);
  EXPECT_TRUE(offered.testFlags(kChangingSpellCommands));
  EXPECT_EQ(selected, QStringLiteral("teh"));
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("the cat"));
  EXPECT_EQ(dialogs.Shown(), 2);
}

TEST_F(SpellCheckerTest, ChangeAllAndIgnoreAllAnswerEveryLaterOccurrence) {
  TKxSpellChecker* checker = GetSpellChecker();
  // Five doubtful words but two dialogs: the first answer covers the three teh, the second both
  // qwzx.
  QLineEdit edit(QStringLiteral("teh qwzx teh qwzx teh"));
  SpellDialogs dialogs;
  dialogs.Add([](TKxSpellDialog& dialog) {
    dialog.SetReplacement(QStringLiteral("the"));
    Click(dialog, sdcChangeAll);
  });
  dialogs.Add([](TKxSpellDialog& dialog) {
    EXPECT_EQ(dialog.Word(), QStringLiteral("qwzx"));
    Click(dialog, sdcIgnoreAll);
  });
  checker->CheckControl(&edit, false);
  EXPECT_EQ(edit.text(), QStringLiteral("the qwzx the qwzx the"));
  EXPECT_EQ(dialogs.Shown(), 2);
}

TEST_F(SpellCheckerTest, CloseEndsTheCheck) {
  QTextEdit edit(QStringLiteral("teh qwzx"));
  SpellDialogs dialogs;
  // No step is queued for qwzx, so a check that went on after Close would fail in the runner.
  dialogs.Add([](TKxSpellDialog& dialog) { Click(dialog, sdcClose); });
  GetSpellChecker()->CheckControl(&edit, false);
  EXPECT_EQ(dialogs.Shown(), 1);
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("teh qwzx"));
}

TEST_F(SpellCheckerTest, TheFocusedControlIsCheckedReadOnlyOnlyWithATrueReadOnlyProperty) {
  TKxSpellChecker* checker = GetSpellChecker();
  QWidget window;
  auto* edit = new QTextEdit(QStringLiteral("teh"), &window);
  edit->setReadOnly(true);
  auto* plain = new QWidget(&window);
  plain->setFocusPolicy(Qt::StrongFocus);
  // Keyboard focus needs an active window, and CheckFocusedControl starts from the focused
  // control.
  ASSERT_TRUE(kxtest::ShowActive(window));
  edit->setFocus();
  ASSERT_EQ(GetFocusedControl(), edit);
  TSpellDialogCommands offered;
  SpellDialogs dialogs;
  dialogs.Add([&](TKxSpellDialog& dialog) {
    offered = dialog.VisibleCommands();
    Click(dialog, sdcIgnore);
  });
  checker->CheckFocusedControl();
  EXPECT_EQ(dialogs.Shown(), 1);
  EXPECT_FALSE(offered & kChangingSpellCommands);

  // A control without the property: editable, though it has no text to check.
  plain->setFocus();
  ASSERT_EQ(GetFocusedControl(), plain);
  checker->CheckFocusedControl();
  // No dialog opens for this control, so the commands left in the checker are the sign that it was
  // taken as editable. The check before had removed them.
  EXPECT_TRUE(checker->VisibleCommands().testFlags(kChangingSpellCommands));
  EXPECT_EQ(dialogs.Shown(), 1);
}

TEST_F(SpellCheckerTest, NoFocusedControlChecksNothing) {
  TKxSpellChecker* checker = GetSpellChecker();
  // Read-only once (the word is right: no dialog), so that a check as editable would show.
  QTextEdit edit(QStringLiteral("the"));
  SpellDialogs none;
  // Leaves the checker without changing commands. They would come back if the next call checked
  // anything as editable.
  checker->CheckControl(&edit, true);
  ASSERT_EQ(GetFocusedControl(), nullptr);
  checker->CheckFocusedControl();
  EXPECT_FALSE(checker->VisibleCommands() & kChangingSpellCommands);
}

TEST_F(SpellCheckerTest, AModalControlIsCheckedModallyAndTheSettingIsRestoredAlsoAfterAnError) {
  TKxSpellChecker* checker = GetSpellChecker();
  // The opposite of the default, so a forced modal check and the return to the old value both
  // show.
  checker->SetModalDialog(false);
  ModalSpellEdit modalEdit;
  modalEdit.setPlainText(QStringLiteral("teh"));
  QTextEdit plainEdit(QStringLiteral("teh"));
  std::vector<bool> modal;
  SpellDialogs dialogs;
  auto record = [&](TKxSpellDialog& dialog) {
    modal.push_back(dialog.isModal());
    Click(dialog, sdcIgnore);
  };
  dialogs.Add(record);
  dialogs.Add(record);
  checker->CheckControl(&modalEdit, false);
  EXPECT_FALSE(checker->ModalDialog());
  checker->CheckControl(&plainEdit, false);
  // The first dialog is modal because of the control's interface, the second follows the checker's
  // own setting.
  EXPECT_EQ(modal, (std::vector<bool>{true, false}));

  dialogs.Add([](TKxSpellDialog&) { throw std::runtime_error("dialog failed"); });
  // The error leaves the step through the runner and CheckControl. The setting must be put back on
  // that way out too, or later checks would stay modal.
  EXPECT_THROW(checker->CheckControl(&modalEdit, false), std::runtime_error);
  EXPECT_FALSE(checker->ModalDialog());
}

TEST_F(SpellCheckerTest, AddedWordsGoToThePersonalListAndANewCheckerKnowsThem) {
  QTextEdit edit(QStringLiteral("zorblax is here"));
  SpellDialogs dialogs;
  dialogs.Add([](TKxSpellDialog& dialog) {
    EXPECT_EQ(dialog.Word(), QStringLiteral("zorblax"));
    Click(dialog, sdcAdd);
  });
  {
    // Checkers of its own instead of the shared one: the first is destroyed at the end of the
    // block, so the second can know the word only from the file.
    TKxSpellChecker first;
    first.CheckControl(&edit, false);
    // The list's path is written in Windows form; KxHostPath turns it into one that QFile can open
    // on the machine running the test.
    QFile list(QString::fromStdString(KxHostPath(first.PersonalWordList().c_str())));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Read while the first checker still lives, so Add must write at once: one word to a line,
    // with a newline after the last.
    EXPECT_EQ(list.readAll(), QByteArray("zorblax\n"));
  }
  TKxSpellChecker second;
  EXPECT_TRUE(second.Dictionaries().Check(QStringLiteral("zorblax")));
  second.CheckControl(&edit, false);
  // Still the one dialog from the first checker; the word no longer counts as wrong.
  EXPECT_EQ(dialogs.Shown(), 1);
}

TEST_F(SpellCheckerTest, TheThesaurusOffersReplaceOnlyForAnEditableMemo) {
  TKxSpellChecker* checker = GetSpellChecker();
  QTextEdit memo(QStringLiteral("happy"));
  TThesaurusDialogCommands offered;
  ThesaurusDialogs dialogs;
  dialogs.Add([&](TKxThesaurusDialog& dialog) {
    offered = dialog.VisibleCommands();
    EXPECT_EQ(dialog.Word(), QStringLiteral("happy"));
    EXPECT_FALSE(dialog.Meanings().isEmpty());
    dialog.CommandButton(tdcClose)->click();
  });
  // The second argument means read-only: looking up meanings stays possible, but Replace is not
  // offered.
  checker->ShowThesaurus(&memo, true);
  EXPECT_FALSE(offered.testFlag(tdcReplace));

  dialogs.Add([&](TKxThesaurusDialog& dialog) {
    offered = dialog.VisibleCommands();
    EXPECT_FALSE(dialog.Synonyms().isEmpty());
    kxtest::SavedGrab(dialog, QStringLiteral("thesaurus_dialog"));
    dialog.SetReplacement(QStringLiteral("glad"));
    dialog.CommandButton(tdcReplace)->click();
  });
  checker->ShowThesaurus(&memo, false);
  EXPECT_TRUE(offered.testFlag(tdcReplace));
  // The synonym replaces the word that was looked up, here the whole text.
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("glad"));
}

}  // namespace
