/*
 * Records on construction where a widget sits and puts it back there on Restore, so the record
 * must be made before the widget is moved. Parent and layout are guarded pointers: with the parent
 * gone nothing happens, and with the layout gone or the widget not in it the old geometry is used.
 */
#include "ui/panels/widget_place.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QStackedLayout>
#include <QWidget>

WidgetPlace::WidgetPlace(QWidget& widget)
    : parent_(widget.parentWidget()), geometry_(widget.geometry()), visible_(widget.isVisibleTo(widget.parentWidget())) {
  if (!parent_ || !parent_->layout()) return;
  layout_ = parent_->layout();
  index_ = layout_->indexOf(&widget);
  if (auto* grid = qobject_cast<QGridLayout*>(layout_); grid && index_ >= 0)
    grid->getItemPosition(index_, &row_, &column_, &rowSpan_, &columnSpan_);
}

void WidgetPlace::Restore(QWidget& widget) const {
  if (!parent_) return;
  if (widget.parentWidget() != parent_) widget.setParent(parent_);
  if (layout_ && index_ >= 0) {
    if (auto* box = qobject_cast<QBoxLayout*>(layout_))
      box->insertWidget(index_, &widget);
    else if (auto* grid = qobject_cast<QGridLayout*>(layout_))
      grid->addWidget(&widget, row_, column_, rowSpan_, columnSpan_);
    else if (auto* stacked = qobject_cast<QStackedLayout*>(layout_))
      stacked->insertWidget(index_, &widget);
    else
      layout_->addWidget(&widget);
  } else {
    widget.setGeometry(geometry_);
  }
  // A change of parent hides the widget, so its own state is set again; isVisibleTo recorded it
  // without regard to a hidden parent.
  widget.setVisible(visible_);
}
