// TKxSpellDialog: the dialog of one word not found: the word, the text around it, suggestions,
// the "Change to" text (the first suggestion, else the word) and a button for each visible
// command of Ignore, Ignore All, Change, Change All, Add, AutoCorrect and Close. Undo and help have
// no button here. A command button ends the dialog with mrOk and the command chosen; Close ends it
// with mrCancel.
#pragma once

#include <QDialog>
#include <map>

#include "ui/spell/spell_commands.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TKxSpellDialog : public QDialog {
 public:
  explicit TKxSpellDialog(QWidget* parent = nullptr);

  void SetVisibleCommands(TSpellDialogCommands commands);
  TSpellDialogCommands VisibleCommands() const;
  // Null for undo and help.
  QPushButton* CommandButton(TSpellDialogCommand command) const;

  // Shows the word and begins a new choice.
  void ShowWord(const QString& word, const QString& context, const QStringList& suggestions);
  QString Word() const { return word_; }
  QString Context() const;
  QStringList Suggestions() const;
  QString Replacement() const;
  void SetReplacement(const QString& text);

  // The command of the button that ended the dialog; 0 before one was pressed.
  TSpellDialogCommand ChosenCommand() const { return chosen_; }

 private:
  void Choose(TSpellDialogCommand command);

  QString word_;
  QLabel* context_;
  QLineEdit* changeTo_;
  QListWidget* suggestions_;
  std::map<TSpellDialogCommand, QPushButton*> buttons_;
  TSpellDialogCommand chosen_{};
};
