/*
 * Builds the spell dialog from a table of commands and reports which button ended it. The caller
 * sets the visible commands, then for each word calls ShowWord, runs the dialog and reads
 * ChosenCommand and Replacement. The same dialog object serves many words, so ShowWord must clear
 * what the last one left. Picking a suggestion copies it into the edit line, which alone supplies
 * the replacement.
 */
#include "ui/spell/kx_spell_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "translate/translate.h"
#include "ui/forms/modal_result.h"
#include "ui/forms/translated_text.h"

namespace {

struct CommandRow {
  TSpellDialogCommand command;
  const char16_t* caption;
};

// The table order is the order of the buttons. Each letter after an ampersand is an Alt shortcut
// and differs from the others, hence "I&gnore All" beside "&Ignore".
constexpr CommandRow kCommands[] = {
    {sdcIgnore, u"&Ignore"},     {sdcIgnoreAll, u"I&gnore All"}, {sdcChange, u"&Change"},
    {sdcChangeAll, u"Change A&ll"}, {sdcAdd, u"&Add"},             {sdcAutoCorrect, u"A&utoCorrect"},
    {sdcClose, u"Close"},
};

}  // namespace

TKxSpellDialog::TKxSpellDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(TranslatedText(u"Spelling"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(TranslatedText(u"Not in dictionary:"), this), 0, 0);
  context_ = new QLabel(this);
  context_->setObjectName(QStringLiteral("Context"));
  layout->addWidget(context_, 1, 0);
  layout->addWidget(new QLabel(TranslatedText(u"Change to:"), this), 2, 0);
  changeTo_ = new QLineEdit(this);
  changeTo_->setObjectName(QStringLiteral("ChangeTo"));
  layout->addWidget(changeTo_, 3, 0);
  suggestions_ = new QListWidget(this);
  suggestions_->setObjectName(QStringLiteral("Suggestions"));
  layout->addWidget(suggestions_, 4, 0);
  connect(suggestions_, &QListWidget::currentTextChanged, changeTo_, &QLineEdit::setText);

  auto* column = new QVBoxLayout;
  for (const CommandRow& row : kCommands) {
    auto* button = new QPushButton(TranslatedText(row.caption), this);
    // Otherwise QDialog would let Enter in the edit line press one of these buttons.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, command = row.command] { Choose(command); });
    column->addWidget(button);
    buttons_[row.command] = button;
  }
  column->addStretch();
  layout->addLayout(column, 0, 1, 5, 1);
}

void TKxSpellDialog::SetVisibleCommands(TSpellDialogCommands commands) {
  for (auto& [command, button] : buttons_) button->setHidden(!commands.testFlag(command));
}

TSpellDialogCommands TKxSpellDialog::VisibleCommands() const {
  TSpellDialogCommands visible;
  // After SetVisibleCommands, isHidden() gives each button's own setting even while the dialog is
  // not on screen, when isVisible() would be false for them all.
  for (const auto& [command, button] : buttons_)
    if (!button->isHidden()) visible |= command;
  return visible;
}

QPushButton* TKxSpellDialog::CommandButton(TSpellDialogCommand command) const {
  const auto found = buttons_.find(command);
  return found == buttons_.end() ? nullptr : found->second;
}

void TKxSpellDialog::ShowWord(const QString& word, const QString& context, const QStringList& suggestions) {
  word_ = word;
  // Without this, a dialog closed by other means than a button would still report the previous
  // word's command.
  chosen_ = {};
  context_->setText(context);
  suggestions_->clear();
  suggestions_->addItems(suggestions);
  // Set last, so that no signal from refilling the list can overwrite it. No list row is selected
  // here, so the first suggestion is copied by hand.
  changeTo_->setText(suggestions.isEmpty() ? word : suggestions.first());
}

QString TKxSpellDialog::Context() const { return context_->text(); }

QStringList TKxSpellDialog::Suggestions() const {
  QStringList list;
  for (int i = 0; i < suggestions_->count(); ++i) list << suggestions_->item(i)->text();
  return list;
}

QString TKxSpellDialog::Replacement() const { return changeTo_->text(); }

void TKxSpellDialog::SetReplacement(const QString& text) { changeTo_->setText(text); }

void TKxSpellDialog::Choose(TSpellDialogCommand command) {
  chosen_ = command;
  done(command == sdcClose ? mrCancel : mrOk);
}
