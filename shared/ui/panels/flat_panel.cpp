/*
 * Holds the fill colour in the window palette and takes it from the level. SetLevel applies the
 * colour even when the level is unchanged; UpdateStyle relies on this to pick up new style colours
 * before it messages the child widgets. The border and the tab line are painted on top of the
 * filled frame.
 */
#include "ui/panels/flat_panel.h"

#include <QPainter>

#include "ui/buttons/flat_paint.h"
#include "ui/forms/form_helpers.h"
#include "ui/forms/kx_message.h"

namespace {

constexpr int kTabPanelBorderWidth = 6;

}  // namespace

TFlatPanel::TFlatPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  // Without this Qt would not fill a child widget with its Window colour, and SetColor would have
  // no visible effect.
  setAutoFillBackground(true);
  SetLevel(pl_1st);
  ApplyControlFontTo(*this);
}

void TFlatPanel::UpdateStyle() {
  ApplyControlFontTo(*this);
  SetLevel(level_);
  // A copy of the list, so a child added by a message handler does not upset the loop.
  const QObjectList children = this->children();
  for (QObject* child : children)
    if (child->isWidgetType()) KxSendMessage(static_cast<QWidget*>(child), kFlatStyleChangedMessage, 0, 0);
}

void TFlatPanel::SetLevel(TKxFlatPanelLevel level) {
  level_ = level;
  switch (level) {
    case pl_1st: SetColor(FlatStyleColour(StyleColor::FrameColorBackground1)); break;
    case pl_2nd: SetColor(FlatStyleColour(StyleColor::FrameColorBackground2)); break;
    case pl_3rd: SetColor(FlatStyleColour(StyleColor::FrameColorBackground3)); break;
    case pl_4th: SetColor(FlatStyleColour(StyleColor::FrameColorBackground4)); break;
    case pl_5th: SetColor(FlatStyleColour(StyleColor::FrameColorBackground5)); break;
    // The panel keeps whatever fill it has at this moment.
    case pl_custom: break;
    case pl_new_vel_look_feel: SetColor(Qt::white); break;
  }
}

void TFlatPanel::SetBorderStyle(TKxPanelBorderStyle style) {
  borderStyle_ = style;
  update();
}

void TFlatPanel::SetTabPanel(bool value) {
  tabPanel_ = value;
  // Turning the flag off removes only the top line; the single border and the width stay.
  if (value) {
    borderStyle_ = bsSingle;
    if (borderWidth_ != kTabPanelBorderWidth) SetBorderWidth(kTabPanelBorderWidth);
  }
  update();
}

void TFlatPanel::SetBorderWidth(int width) {
  borderWidth_ = std::max(0, width);
  setContentsMargins(borderWidth_, borderWidth_, borderWidth_, borderWidth_);
}

QColor TFlatPanel::Color() const { return palette().color(QPalette::Window); }

void TFlatPanel::SetColor(const QColor& color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, color);
  setPalette(palette);
}

void TFlatPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (borderStyle_ != bsSingle && !tabPanel_) return;
  QPainter painter(this);
  const QColor border = FlatStyleColour(StyleColor::FrameColorBorder);
  if (borderStyle_ == bsSingle) DrawFlatFrame(painter, rect(), border);
  if (tabPanel_) {
    painter.setPen(border);
    // Leaves out the corner pixels: at width 100 the line runs from 1 to 98.
    painter.drawLine(1, 0, width() - 2, 0);
  }
}
