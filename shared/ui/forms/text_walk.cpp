/*
 * Walks an object tree and passes its texts through a replacer. ReplaceIn handles the properties
 * of an object first, then picks one branch by its kind; only the last branch goes down to the
 * children, so the inner widgets of tables, trees and lists are not visited. The Walk value
 * carries the replacer and the option through the recursion unchanged.
 */
#include "ui/forms/text_walk.h"

#include <QComboBox>
#include <QListWidget>
#include <QMetaProperty>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

struct Walk {
  // A reference, so the replacer must outlive the walk; it does, as the walk ends before
  // ReplaceTextsIn returns.
  const IOwnTexts::Replacer& replace;
  bool itemsAndHeaders;

  // An empty text is returned as it is and the replacer is not asked.
  QString Replaced(const QString& text) const { return text.isEmpty() ? text : replace(text); }
};

void ReplaceInProperties(const Walk& walk, QObject& object) {
  for (const char* name : {"toolTip", "windowTitle", "text", "title"}) {
    const int index = object.metaObject()->indexOfProperty(name);
    if (index < 0) continue;
    const QMetaProperty property = object.metaObject()->property(index);
    // An object may use one of these names for a property of another type or a read-only one;
    // those are skipped.
    if (property.metaType().id() != QMetaType::QString || !property.isWritable()) continue;
    const QString text = property.read(&object).toString();
    const QString replaced = walk.Replaced(text);
    // Writing only a changed text spares the object a needless setter call and the signals that
    // may follow.
    if (replaced != text) property.write(&object, replaced);
  }
}

void ReplaceInHeaders(const Walk& walk, QTableWidget& table) {
  // Sections without an item of their own, which show the default number, give null and are
  // skipped.
  for (int column = 0; column < table.columnCount(); ++column)
    if (QTableWidgetItem* item = table.horizontalHeaderItem(column)) item->setText(walk.Replaced(item->text()));
  for (int row = 0; row < table.rowCount(); ++row)
    if (QTableWidgetItem* item = table.verticalHeaderItem(row)) item->setText(walk.Replaced(item->text()));
}

// Sorting and repainting off while the texts change, as they were afterwards.
template <typename View, typename Change>
void ChangeUnsorted(View& view, Change change) {
  const bool sorting = view.isSortingEnabled();
  const bool updates = view.updatesEnabled();
  // With sorting on, a changed text could move its item at once, and a loop by index would then
  // skip some items and meet others twice.
  view.setSortingEnabled(false);
  view.setUpdatesEnabled(false);
  change();
  // Switched back before the updates, so that the sorting this may start is done before the view
  // paints again.
  view.setSortingEnabled(sorting);
  view.setUpdatesEnabled(updates);
}

void ReplaceInTreeItem(const Walk& walk, QTreeWidgetItem& item, bool children = true) {
  for (int column = 0; column < item.columnCount(); ++column) item.setText(column, walk.Replaced(item.text(column)));
  if (!children) return;
  for (int i = 0; i < item.childCount(); ++i) ReplaceInTreeItem(walk, *item.child(i));
}

void ReplaceIn(const Walk& walk, QObject& object) {
  ReplaceInProperties(walk, object);
  // Has to be a dynamic_cast, since IOwnTexts is not a QObject. The object gets the bare replacer,
  // so the check for empty texts in Replaced does not apply to it.
  if (auto* own = dynamic_cast<IOwnTexts*>(&object)) {
    own->ReplaceOwnTexts(walk.replace);
  } else if (auto* table = qobject_cast<QTableWidget*>(&object)) {
    ReplaceInHeaders(walk, *table);
  } else if (auto* tree = qobject_cast<QTreeWidget*>(&object)) {
    ChangeUnsorted(*tree, [&] {
      for (int i = 0; i < tree->topLevelItemCount(); ++i) ReplaceInTreeItem(walk, *tree->topLevelItem(i));
      // The header item is a single row of captions, so its children are not asked for.
      if (walk.itemsAndHeaders && tree->headerItem()) ReplaceInTreeItem(walk, *tree->headerItem(), false);
    });
  } else if (auto* list = qobject_cast<QListWidget*>(&object)) {
    ChangeUnsorted(*list, [&] {
      for (int i = 0; i < list->count(); ++i) list->item(i)->setText(walk.Replaced(list->item(i)->text()));
    });
  } else if (auto* combo = qobject_cast<QComboBox*>(&object); combo && walk.itemsAndHeaders) {
    for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, walk.Replaced(combo->itemText(i)));
  } else {
    // A copy of the list, so that the loop does not run over a list that changes when a new text
    // makes a widget add children.
    const QObjectList children = object.children();
    for (QObject* child : children) ReplaceIn(walk, *child);
  }
}

}  // namespace

void ReplaceTextsIn(QObject& object, const IOwnTexts::Replacer& replace, bool itemsAndHeaders) {
  ReplaceIn(Walk{replace, itemsAndHeaders}, object);
}
