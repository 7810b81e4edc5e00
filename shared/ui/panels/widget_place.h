// Where a widget sits in its parent: the parent, the geometry, the visibility and its slot in the
// parent's layout (a box layout's index, a grid layout's cell and span, a stacked layout's index,
// else the end of the layout). Restore puts the widget back there.
#pragma once

#include <QPointer>
#include <QRect>

class QLayout;
class QWidget;

class WidgetPlace {
 public:
  explicit WidgetPlace(QWidget& widget);

  QWidget* Parent() const { return parent_; }
  // Nothing when the parent is gone.
  void Restore(QWidget& widget) const;

 private:
  QPointer<QWidget> parent_;
  QPointer<QLayout> layout_;
  QRect geometry_;
  bool visible_ = false;
  int index_ = -1;
  int row_ = -1, column_ = -1, rowSpan_ = 1, columnSpan_ = 1;
};
