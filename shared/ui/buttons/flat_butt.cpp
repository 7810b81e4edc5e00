/*
 * Paints a flat button and turns mouse events into clicks. The enter and leave events switch the
 * hot state, which changes the text colour and font or, with an active border, only the frame; the
 * paint code reads these when the widget is redrawn. A left press and release inside the button
 * lead to Click, which handles help, the menu or modal result, and the signal, in that order.
 */
#include "ui/buttons/flat_butt.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "ui/buttons/help_context.h"
#include "ui/forms/form_helpers.h"
#include "ui/forms/help_hook.h"
#include "ui/forms/modal_result.h"
#include "ui/style/color_word.h"

namespace {

constexpr QColor kHotLink(0, 0, 255);

}  // namespace

TFlatButt::TFlatButt(QWidget* parent) : QWidget(parent), FlatButtonLook(static_cast<QWidget&>(*this)), color_(ColorWordToQColor(clBtnFace)) {
  setFocusPolicy(Qt::NoFocus);
  resize(70, 20);
  UpdateStyle();
}

void TFlatButt::UpdateStyle() {
  // The order matters: the text colour is remembered last, after the control font and the white of
  // a dark transparent button are applied. LeaveHot and changeEvent give a bsCustom button this
  // remembered colour back.
  update();
  ApplyControlFontTo(*this);
  if (flatStyle_ == bsDarkTransparent) SetFlatTextColour(*this, Qt::white);
  customTextColour_ = FlatTextColour(*this);
}


void TFlatButt::SetNoBorder(bool value) { SetPainted(*this, noBorder_, value); }
void TFlatButt::SetRoundBorder(bool value) { SetPainted(*this, roundBorder_, value); }
void TFlatButt::SetCaption(const QString& caption) { SetPainted(*this, caption_, caption); }
void TFlatButt::SetTransparent(bool value) { SetPainted(*this, transparent_, value); }
void TFlatButt::SetColor(const QColor& color) { SetPainted(*this, color_, color); }

QColor TFlatButt::BrushColour() const {
  QColor colour = FlatStyleColour(StyleColor::ButtonColorBackground);
  // The page control is asked only when no panel supplies a colour. The bsCustom test comes last,
  // and such a button keeps its own colour.
  if ((flatStyle_ == bsDarkTransparent || flatStyle_ == bsLightTransparent) && !PanelParentColour(*this, colour))
    PageControlColour(*this, colour);
  if (flatStyle_ == bsCustom) colour = color_;
  return colour;
}

QColor TFlatButt::FrameColour() const {
  QColor colour = FlatStyleColour(flatStyle_ == bsDarkTransparent    ? StyleColor::FrameColorBackground3
                                  : flatStyle_ == bsLightTransparent ? StyleColor::ButtonColorTextDisabled
                                                                     : StyleColor::ButtonColorBorder);
  // Without a border the frame is still drawn, but in the panel's colour or the button's own, and
  // the hot colour is not considered.
  if (noBorder_) {
    if (flatStyle_ == bsCustom || !PanelParentColour(*this, colour)) colour = color_;
  } else if (activeBorder_ && hot_) {
    colour = FlatStyleColour(StyleColor::ButtonColorTextHot);
  }
  return colour;
}

void TFlatButt::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  if (!transparent_) painter.fillRect(rect(), BrushColour());

  QRect textRect = rect();
  // A result of 0 or more is the new left edge of the caption, which is then left-aligned; a
  // negative one leaves the caption centred over the whole button.
  const int textLeft = DrawFlatImage(painter, *this, imageList_, imageIndex_, !caption_.isEmpty());
  if (textLeft >= 0) textRect.setLeft(textLeft);
  painter.setPen(FontColor());
  DrawFlatCaption(painter, *this, textRect,
                  {caption_, textLeft >= 0 ? Qt::AlignLeft : Qt::AlignHCenter, layout_, wordWrap_, showAccelChar_, false});

  const QColor frame = FrameColour();
  if (roundBorder_)
    DrawRoundFrame(painter, frame);
  else
    DrawFlatFrame(painter, rect(), frame);
}

void TFlatButt::DrawRoundFrame(QPainter& painter, const QColor& colour) const {
  // Right and bottom are one past the last pixel, as the corner points are given.
  const int l = 0, t = 0, r = width(), b = height();
  // On a 70 by 20 button the top edge runs from x 4 to 65 at y 0, the right edge from y 4 to 15 at
  // x 69, and the bottom edge lies at y 19. The points between them step round the corners.
  const QPoint points[] = {{l + 2, t + 1}, {l + 3, t + 1}, {l + 4, t},     {r - 5, t},     {r - 4, t + 1}, {r - 3, t + 1},
                           {r - 2, t + 2}, {r - 1, t + 4}, {r - 1, b - 5}, {r - 2, b - 4}, {r - 2, b - 3}, {r - 3, b - 2},
                           {r - 4, b - 2}, {r - 5, b - 1}, {l + 4, b - 1}, {l + 3, b - 2}, {l + 2, b - 2}, {l + 1, b - 3},
                           {l + 1, b - 4}, {l, b - 5},     {l, t + 4},     {l + 1, t + 3}, {l + 1, t + 1}};
  painter.save();
  painter.setPen(QPen(colour, 1));
  painter.drawPolyline(points, int(std::size(points)));
  painter.restore();
}

void TFlatButt::EnterHot() {
  if (!isEnabled() || hot_) return;
  hot_ = true;
  // With an active border the text keeps its look, and the repaint shows the hot state in the
  // frame alone.
  if (!activeBorder_) {
    if (flatStyle_ == bsLightTransparent) {
      SetFlatTextColour(*this, kHotLink);
      QFont underlined = font();
      underlined.setUnderline(true);
      setFont(underlined);
    } else {
      SetFlatTextColour(*this, FlatStyleColour(StyleColor::ButtonColorTextHot));
    }
  }
  update();
}

void TFlatButt::LeaveHot() {
  if (!isEnabled() || !hot_) return;
  hot_ = false;
  SetFlatTextColour(*this, flatStyle_ == bsDarkTransparent ? QColor(Qt::white)
                           : flatStyle_ == bsCustom        ? customTextColour_
                                                           : FlatStyleColour(StyleColor::ButtonColorTextCold));
  // The underline is removed for every style, though only a light transparent button gets one in
  // EnterHot.
  QFont plain = font();
  plain.setUnderline(false);
  setFont(plain);
  update();
}

void TFlatButt::enterEvent(QEnterEvent* event) {
  EnterHot();
  QWidget::enterEvent(event);
}

void TFlatButt::leaveEvent(QEvent* event) {
  LeaveHot();
  QWidget::leaveEvent(event);
}

void TFlatButt::mousePressEvent(QMouseEvent* event) {
  // A press of another button clears the flag, so a click needs the left button to be the last one
  // pressed here.
  pressed_ = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void TFlatButt::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before Click runs, so a handler that processes further events finds no press pending.
  // The release position was tested above: letting go outside the button cancels the click.
  pressed_ = false;
  QWidget::mouseReleaseEvent(event);
  if (click) Click();
}

void TFlatButt::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    SetFlatTextColour(*this, !isEnabled()            ? FlatStyleColour(StyleColor::ButtonColorTextDisabled)
                             : flatStyle_ == bsCustom ? customTextColour_
                                                      : FlatStyleColour(StyleColor::ButtonColorTextCold));
    update();
  }
  QWidget::changeEvent(event);
}

void TFlatButt::Click() {
  if (showHelp_) {
    // The button's own context wins; only when it is 0 are the parents searched. With no context
    // found, no help opens and the click goes on.
    const int context = helpContext_ ? helpContext_ : FindHelpContext(parentWidget());
    if (context) KxOpenHelp(context);
  }
  if (!isEnabled()) return;
  QWidget* parent = parentWidget();
  if (popUpMenu_ && autoPopUp_ && parent) {
    // The position is in the parent's coordinates: a button at (10, 10) with height 20 opens its
    // menu at (9, 29). The menu takes the place of the modal result, and popup returns at once, so
    // OnClick is emitted while the menu is still open.
    popUpMenu_->popup(parent->mapToGlobal(QPoint(x() - 1, y() + height() - 1)));
  } else if (parent) {
    KxSetModalResult(window(), modalResult_);
  }
  LeaveHot();
  emit OnClick();
}
