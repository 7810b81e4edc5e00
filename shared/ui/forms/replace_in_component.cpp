#include "ui/forms/replace_in_component.h"

#include <QListWidget>
#include <QMetaProperty>
#include <QTableWidget>
#include <QTreeWidget>

#include "translate/replace_title.h"
#include "ui/forms/own_texts.h"

namespace {

QString Replaced(const TKxReplaceTitleObject& replacer, const QString& text) {
  return QString::fromStdU16String(replacer.Replace(text.toStdU16String()));
}

void ReplaceInProperties(const TKxReplaceTitleObject& replacer, QObject& object) {
  for (const char* name : {"toolTip", "windowTitle", "text", "title"}) {
    const int index = object.metaObject()->indexOfProperty(name);
    if (index < 0) continue;
    const QMetaProperty property = object.metaObject()->property(index);
    if (property.metaType().id() != QMetaType::QString || !property.isWritable()) continue;
    const QString text = property.read(&object).toString();
    const QString replaced = Replaced(replacer, text);
    if (replaced != text) property.write(&object, replaced);
  }
}

void ReplaceInHeaders(const TKxReplaceTitleObject& replacer, QTableWidget& table) {
  for (int column = 0; column < table.columnCount(); ++column)
    if (QTableWidgetItem* item = table.horizontalHeaderItem(column)) item->setText(Replaced(replacer, item->text()));
  for (int row = 0; row < table.rowCount(); ++row)
    if (QTableWidgetItem* item = table.verticalHeaderItem(row)) item->setText(Replaced(replacer, item->text()));
}

// Sorting and repainting off while the texts change, as they were afterwards.
template <typename View, typename Change>
void ChangeUnsorted(View& view, Change change) {
  const bool sorting = view.isSortingEnabled();
  const bool updates = view.updatesEnabled();
  view.setSortingEnabled(false);
  view.setUpdatesEnabled(false);
  change();
  view.setSortingEnabled(sorting);
  view.setUpdatesEnabled(updates);
}

void ReplaceInTreeItem(const TKxReplaceTitleObject& replacer, QTreeWidgetItem& item) {
  for (int column = 0; column < item.columnCount(); ++column) item.setText(column, Replaced(replacer, item.text(column)));
  for (int i = 0; i < item.childCount(); ++i) ReplaceInTreeItem(replacer, *item.child(i));
}

void ReplaceIn(const TKxReplaceTitleObject& replacer, QObject& object) {
  ReplaceInProperties(replacer, object);
  if (auto* own = dynamic_cast<IOwnTexts*>(&object)) {
    own->ReplaceOwnTexts([&](const QString& text) { return Replaced(replacer, text); });
  } else if (auto* table = qobject_cast<QTableWidget*>(&object)) {
    ReplaceInHeaders(replacer, *table);
  } else if (auto* tree = qobject_cast<QTreeWidget*>(&object)) {
    ChangeUnsorted(*tree, [&] {
      for (int i = 0; i < tree->topLevelItemCount(); ++i) ReplaceInTreeItem(replacer, *tree->topLevelItem(i));
    });
  } else if (auto* list = qobject_cast<QListWidget*>(&object)) {
    ChangeUnsorted(*list, [&] {
      for (int i = 0; i < list->count(); ++i) list->item(i)->setText(Replaced(replacer, list->item(i)->text()));
    });
  } else {
    const QObjectList children = object.children();
    for (QObject* child : children) ReplaceIn(replacer, *child);
  }
}

}  // namespace

void ReplaceInComponent(QObject* component) { ReplaceInComponent(TitleReplacer(), component); }

void ReplaceInComponent(const TKxReplaceTitleObject& replacer, QObject* component) {
  if (!component || replacer.Empty()) return;
  try {
    ReplaceIn(replacer, *component);
  } catch (...) {
    // A text that cannot be replaced stays as it is.
  }
}
