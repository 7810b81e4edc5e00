// Form translation with the dictionary of dictionary/ beside the program.
#include "ui/forms/translate_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "shared/translate/language_start.h"

namespace {

constexpr LCID kGerman = 0x0407;

// Fills a dialog with the kinds of widget that carry text, translates it in one call and reads the
// widgets back. The German start comes first, since the texts are looked up in the language active
// at the time of the call.
TEST(TranslateForm, EveryTextOfTheFormIsTranslated) {
  kxtest::LanguageStart german(kGerman);
  QDialog form;
  form.setWindowTitle(QStringLiteral("Pick one"));
  auto* button = new QPushButton(QStringLiteral("Close"), &form);
  button->setToolTip(QStringLiteral("Close"));
  auto* group = new QGroupBox(QStringLiteral("Subject"), &form);
  // The combo box sits inside the group box, so it is reached just when the walk goes deeper than
  // the direct children of the form.
  auto* combo = new QComboBox(group);
  // "Unknown" has no translation and must come back unchanged, not empty.
  combo->addItems({QStringLiteral("All tests"), QStringLiteral("Unknown")});
  auto* tree = new QTreeWidget(&form);
  tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Subject")});
  auto* item = new QTreeWidgetItem(tree, {QStringLiteral("Subject"), QStringLiteral("Close")});
  // An item below the top level, with a text in one column of two, checks that the tree is
  // followed downwards.
  auto* child = new QTreeWidgetItem(item, {QStringLiteral("All tests")});
  auto* list = new QListWidget(&form);
  list->addItem(QStringLiteral("Close"));

  TranslateForm(&form);

  EXPECT_EQ(form.windowTitle(), QStringLiteral("Wählen Sie"));
  EXPECT_EQ(button->text(), QStringLiteral("Schließen"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Schließen"));
  EXPECT_EQ(group->title(), QStringLiteral("Thema"));
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Alle Tests"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("Unknown"));
  EXPECT_EQ(item->text(0), QStringLiteral("Thema"));
  EXPECT_EQ(item->text(1), QStringLiteral("Schließen"));
  EXPECT_EQ(child->text(0), QStringLiteral("Alle Tests"));
  EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Bezeichnung"));
  EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("Thema"));
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Schließen"));
  // A null form must be accepted without effect.
  TranslateForm(nullptr);
}

TEST(TranslateForm, EnglishKeepsTheTexts) {
  kxtest::LanguageStart english(0x0409);
  // The combo box is itself the root handed over, so the entries of the starting widget count too,
  // not just those of its children.
  QComboBox combo;
  combo.addItem(QStringLiteral("All tests"));
  TranslateForm(&combo);
  EXPECT_EQ(combo.itemText(0), QStringLiteral("All tests"));
}

}  // namespace
