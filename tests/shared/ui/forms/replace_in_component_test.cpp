/*
 * Checks how far a title replacement reaches into a form. A Form puts "Alpha" in the window title,
 * a button and its tooltip, a group box, an action, tree items, table headers and list entries; a
 * replacer holding one pair, Alpha to Beta, is run over the window and the texts are read back.
 * The second test covers the inputs that must leave the form as it was: a replacer without pairs,
 * and no component.
 */
#include "ui/forms/replace_in_component.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "translate/replace_title.h"

namespace {

// A form with a button, a group box, an action, a tree, a table and a list, all showing "Alpha".
struct Form {
  QWidget window;
  QPushButton* button = new QPushButton(QStringLiteral("Alpha"), &window);
  QGroupBox* group = new QGroupBox(QStringLiteral("Alpha: group"), &window);
  // The action is a plain child object of the window, in no menu or toolbar, so its new text shows
  // that children which are not widgets are reached too.
  QAction* action = new QAction(QStringLiteral("Alpha action"), &window);
  QTreeWidget* tree = new QTreeWidget(&window);
  QTableWidget* table = new QTableWidget(2, 2, &window);
  QListWidget* list = new QListWidget(&window);

  Form() {
    window.setWindowTitle(QStringLiteral("Alpha"));
    button->setToolTip(QStringLiteral("Alpha@tip"));
    tree->setColumnCount(2);
    auto* top = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Alpha"), QStringLiteral("x Alpha")});
    new QTreeWidgetItem(top, QStringList{QStringLiteral("Alpha child")});
    // With sorting on, a changed text can move its item at once, so items can change place while
    // they are being walked.
    tree->setSortingEnabled(true);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Alpha")));
    table->setVerticalHeaderItem(1, new QTableWidgetItem(QStringLiteral("Alpha: row")));
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Alpha")));  // a cell: not a header
    list->addItem(QStringLiteral("Alpha"));
    // Here the word goes on after "Alpha", so it must stay, while "Alpha:", "Alpha@tip" and "Alpha
    // child" end the word and are replaced.
    list->addItem(QStringLiteral("Alphas"));
  }
};

struct AlphaToBeta : TKxReplaceTitleObject {
  AlphaToBeta() { AddPair(u"Alpha", u"Beta"); }
};

TEST(ReplaceInComponent, ReplacesTheTitlesAFormShows) {
  Form form;
  const AlphaToBeta replacer;
  ReplaceInComponent(replacer, &form.window);
  EXPECT_EQ(form.window.windowTitle(), QStringLiteral("Beta"));
  EXPECT_EQ(form.button->text(), QStringLiteral("Beta"));
  EXPECT_EQ(form.button->toolTip(), QStringLiteral("Beta@tip"));
  EXPECT_EQ(form.group->title(), QStringLiteral("Beta: group"));
  EXPECT_EQ(form.action->text(), QStringLiteral("Beta action"));
  QTreeWidgetItem* top = form.tree->topLevelItem(0);
  EXPECT_EQ(top->text(0), QStringLiteral("Beta"));
  EXPECT_EQ(top->text(1), QStringLiteral("x Beta"));
  EXPECT_EQ(top->child(0)->text(0), QStringLiteral("Beta child"));
  // Sorting and repainting must both be on after the call, whatever was switched during the walk.
  EXPECT_TRUE(form.tree->isSortingEnabled());
  EXPECT_TRUE(form.tree->updatesEnabled());
  EXPECT_EQ(form.table->horizontalHeaderItem(0)->text(), QStringLiteral("Beta"));
  EXPECT_EQ(form.table->verticalHeaderItem(1)->text(), QStringLiteral("Beta: row"));
  EXPECT_EQ(form.table->item(0, 0)->text(), QStringLiteral("Alpha"));
  EXPECT_EQ(form.list->item(0)->text(), QStringLiteral("Beta"));
  EXPECT_EQ(form.list->item(1)->text(), QStringLiteral("Alphas"));
}

TEST(ReplaceInComponent, AnEmptyReplacerOrNoComponentChangesNothing) {
  Form form;
  ReplaceInComponent(TKxReplaceTitleObject(), &form.window);
  EXPECT_EQ(form.button->text(), QStringLiteral("Alpha"));
  ReplaceInComponent(AlphaToBeta(), nullptr);
  // The module's replacer is empty until a host adds pairs.
  ReplaceInComponent(&form.window);
  EXPECT_EQ(form.window.windowTitle(), QStringLiteral("Alpha"));
}

}  // namespace
