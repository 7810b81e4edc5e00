// TKxThesaurusDialog: the meanings of a word and the synonyms of the chosen meaning, the
// "Replace with" text (the first synonym, else the word) and the buttons Replace and Close, as
// visible. Replace ends the dialog with mrOk, Close with mrCancel.
#pragma once

#include <QDialog>
#include <vector>

#include "ui/spell/spell_commands.h"
#include "ui/spell/thesaurus_data.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class TKxThesaurusDialog : public QDialog {
 public:
  explicit TKxThesaurusDialog(QWidget* parent = nullptr);

  void SetVisibleCommands(TThesaurusDialogCommands commands);
  TThesaurusDialogCommands VisibleCommands() const;
  QPushButton* CommandButton(TThesaurusDialogCommand command) const;

  void ShowWord(const QString& word, std::vector<KxThesaurusMeaning> meanings);
  QString Word() const { return word_; }
  QStringList Meanings() const;
  // The synonyms of the chosen meaning.
  QStringList Synonyms() const;
  void ChooseMeaning(int index);
  QString Replacement() const;
  void SetReplacement(const QString& text);

 private:
  QString word_;
  std::vector<KxThesaurusMeaning> meanings_;
  QListWidget* meaningList_;
  QListWidget* synonymList_;
  QLineEdit* replaceWith_;
  QPushButton* replace_;
  QPushButton* close_;
};
