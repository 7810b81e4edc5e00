/*
 * Shows the meanings of a word beside the synonyms of one meaning and lets the user settle on a
 * replacement text. ShowWord stores the meanings and selects the first; from there signals do the
 * work: a new meaning row calls ChooseMeaning, which refills the synonyms and selects the first,
 * and that selection fills the edit line. Replacement reads only the edit line, so typed text
 * counts as much as a picked synonym.
 */
#include "ui/spell/kx_thesaurus_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "translate/translate.h"
#include "ui/forms/modal_result.h"
#include "ui/forms/translated_text.h"

TKxThesaurusDialog::TKxThesaurusDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(TranslatedText(u"Thesaurus"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(TranslatedText(u"Meanings:"), this), 0, 0);
  layout->addWidget(new QLabel(TranslatedText(u"Synonyms:"), this), 0, 1);
  meaningList_ = new QListWidget(this);
  synonymList_ = new QListWidget(this);
  layout->addWidget(meaningList_, 1, 0);
  layout->addWidget(synonymList_, 1, 1);
  layout->addWidget(new QLabel(TranslatedText(u"Replace with:"), this), 2, 0);
  replaceWith_ = new QLineEdit(this);
  layout->addWidget(replaceWith_, 3, 0, 1, 2);
  replace_ = new QPushButton(TranslatedText(u"&Replace"), this);
  close_ = new QPushButton(TranslatedText(u"Close"), this);
  for (QPushButton* button : {replace_, close_}) button->setAutoDefault(false);
  layout->addWidget(replace_, 4, 0);
  layout->addWidget(close_, 4, 1);
  connect(meaningList_, &QListWidget::currentRowChanged, this, &TKxThesaurusDialog::ChooseMeaning);
  connect(synonymList_, &QListWidget::currentTextChanged, replaceWith_, &QLineEdit::setText);
  connect(replace_, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(close_, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TKxThesaurusDialog::SetVisibleCommands(TThesaurusDialogCommands commands) {
  replace_->setHidden(!commands.testFlag(tdcReplace));
  close_->setHidden(!commands.testFlag(tdcClose));
}

TThesaurusDialogCommands TKxThesaurusDialog::VisibleCommands() const {
  // Lookup has no button here, so it is reported as visible whatever SetVisibleCommands was given.
  TThesaurusDialogCommands visible = tdcLookup;
  if (!replace_->isHidden()) visible |= tdcReplace;
  if (!close_->isHidden()) visible |= tdcClose;
  return visible;
}

QPushButton* TKxThesaurusDialog::CommandButton(TThesaurusDialogCommand command) const {
  return command == tdcReplace ? replace_ : command == tdcClose ? close_ : nullptr;
}

void TKxThesaurusDialog::ShowWord(const QString& word, std::vector<KxThesaurusMeaning> meanings) {
  word_ = word;
  // Must be stored before a row is selected, because ChooseMeaning reads the synonyms from
  // meanings_.
  meanings_ = std::move(meanings);
  meaningList_->clear();
  for (const KxThesaurusMeaning& meaning : meanings_) meaningList_->addItem(meaning.definition);
  synonymList_->clear();
  // This is the fallback, and selecting the row below may replace it: "big" with the synonyms
  // "large" and "huge" ends as "large", while without meanings "big" stays.
  replaceWith_->setText(word);
  if (!meanings_.empty()) meaningList_->setCurrentRow(0);
}

QStringList TKxThesaurusDialog::Meanings() const {
  QStringList list;
  for (const KxThesaurusMeaning& meaning : meanings_) list << meaning.definition;
  return list;
}

QStringList TKxThesaurusDialog::Synonyms() const {
  QStringList list;
  for (int i = 0; i < synonymList_->count(); ++i) list << synonymList_->item(i)->text();
  return list;
}

void TKxThesaurusDialog::ChooseMeaning(int index) {
  // The list reports row -1 when it has no current row, so this also covers an emptied list.
  if (index < 0 || index >= int(meanings_.size())) return;
  // For a call from code this moves the list along, and its signal enters this method again with
  // the same index. The rows are equal by then, so the nesting stops at one level.
  if (meaningList_->currentRow() != index) meaningList_->setCurrentRow(index);
  synonymList_->clear();
  synonymList_->addItems(meanings_[size_t(index)].synonyms);
  if (synonymList_->count() > 0) synonymList_->setCurrentRow(0);
}

QString TKxThesaurusDialog::Replacement() const { return replaceWith_->text(); }

void TKxThesaurusDialog::SetReplacement(const QString& text) { replaceWith_->setText(text); }
