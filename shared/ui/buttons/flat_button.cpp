/*
 * Runs a push button whose default and cancel keys are handled here instead of by Qt. Focus
 * changes, enabling and SetDefault all go through FocusChanged, which decides whether the button
 * is active. Key presses arrive from the watched window through eventFilter or from the button
 * itself through event; both ask DialogKey, which calls click. Mouse, keyboard and programmed
 * clicks thus all end in Clicked, where help, modal result and signal follow.
 */
#include "ui/buttons/flat_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "ui/buttons/help_context.h"
#include "ui/forms/form_helpers.h"
#include "ui/forms/help_hook.h"
#include "ui/forms/modal_result.h"
#include "ui/buttons/flat_paint.h"

namespace {

constexpr int kCaptionMargin = 10;

}  // namespace

TFlatButton::TFlatButton(QWidget* parent) : QPushButton(parent), FlatButtonLook(static_cast<QWidget&>(*this)) { Initialise(); }

TFlatButton::TFlatButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent), FlatButtonLook(static_cast<QWidget&>(*this)) { Initialise(); }

void TFlatButton::Initialise() {
  setFocusPolicy(Qt::StrongFocus);
  setAutoDefault(false);
  QPushButton::setDefault(false);
  // The paint code fills the whole rectangle, so Qt need not clear it first; SetTransparent takes
  // this promise back when the fill is left out.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(70, 20);
  connect(this, &QAbstractButton::clicked, this, &TFlatButton::Clicked);
  // Passing the button as context ends the connection when the button is destroyed, so the
  // captured pointer is not used afterwards.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
  WatchWindow();
  UpdateStyle();
}

void TFlatButton::UpdateStyle() {
  update();
  ApplyControlFontTo(*this);
}


void TFlatButton::SetAlignment(Qt::Alignment alignment) { SetPainted(*this, alignment_, alignment); }

void TFlatButton::SetTransparent(bool value) {
  transparent_ = value;
  setAttribute(Qt::WA_OpaquePaintEvent, !value);
  update();
}

void TFlatButton::SetDefault(bool value) {
  if (default_ == value) return;
  default_ = value;
  // The focus has not moved, so the active state is worked out again from the current focus
  // widget.
  FocusChanged(QApplication::focusWidget());
}

bool TFlatButton::CanFocus() const { return isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus; }

void TFlatButton::FocusChanged(QWidget* now) {
  const bool wasActive = active_;
  // Any QPushButton with the focus takes the active state, not only one of this class. With the
  // focus in an edit field, or nowhere, the cast gives null and the Default flag decides.
  active_ = qobject_cast<QPushButton*>(now) ? now == this : default_;
  if (!isEnabled()) active_ = false;
  if (active_ != wasActive || hasFocus() != default_) update();
}

// The window's key presses reach the button before the window handles them; a new window is
// watched when the button moves.
void TFlatButton::WatchWindow() {
  QWidget* top = window();
  if (top == watchedWindow_) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  // A button that is its own window needs no filter, because event already sees its keys. The
  // pointer is a QPointer and becomes null when the watched window is destroyed, so the removal
  // above does not touch a dead object.
  watchedWindow_ = top != this ? top : nullptr;
  if (watchedWindow_) watchedWindow_->installEventFilter(this);
}

bool TFlatButton::DialogKey(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad flag is masked out because the Enter key of the number pad carries it. A disabled
  // or hidden button, or one without a focus policy, leaves the key to others.
  if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier || !CanFocus()) return false;
  const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && active_;
  const bool escape = key == Qt::Key_Escape && cancel_;
  if (!enter && !escape) return false;
  click();
  return true;
}

bool TFlatButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true keeps the key from the window, so a dialog does not act on it as well.
    if (event->type() == QEvent::KeyPress && DialogKey(key->key(), key->modifiers())) return true;
  }
  return QPushButton::eventFilter(watched, event);
}

bool TFlatButton::event(QEvent* event) {
  // A new parent can mean a new window, and the filter has to move along with the button.
  if (event->type() == QEvent::ParentChange) WatchWindow();
  // A focused button's own Enter and Escape take the same course as the window's.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A key handled here stops at the button; passed on to the window, it could reach eventFilter
    // and click a second time.
    if (DialogKey(key->key(), key->modifiers())) return true;
  }
  return QPushButton::event(event);
}

void TFlatButton::mousePressEvent(QMouseEvent* event) {
  if (hasFocus() && event->button() == Qt::LeftButton) update();
  QPushButton::mousePressEvent(event);
}

void TFlatButton::mouseReleaseEvent(QMouseEvent* event) {
  if (hasFocus() && event->button() == Qt::LeftButton) update();
  QPushButton::mouseReleaseEvent(event);
}

void TFlatButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (hasFocus() && event->button() == Qt::LeftButton) update();
  QPushButton::mouseDoubleClickEvent(event);
}

void TFlatButton::enterEvent(QEnterEvent* event) {
  if (isEnabled() && !hot_) {
    hot_ = true;
    if (!activeBorder_) SetFlatTextColour(*this, FlatStyleColour(StyleColor::ButtonColorTextHot));
    update();
  }
  QPushButton::enterEvent(event);
}

void TFlatButton::leaveEvent(QEvent* event) {
  if (isEnabled() && hot_) {
    hot_ = false;
    SetFlatTextColour(*this, FlatStyleColour(StyleColor::ButtonColorTextCold));
    update();
  }
  QPushButton::leaveEvent(event);
}

void TFlatButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    SetFlatTextColour(*this, FlatStyleColour(isEnabled() ? StyleColor::ButtonColorTextCold
                                                         : StyleColor::ButtonColorTextDisabled));
    // Disabling drops the active state at once, and enabling can bring it back without any focus
    // change.
    FocusChanged(QApplication::focusWidget());
    update();
  }
  QPushButton::changeEvent(event);
}

void TFlatButton::Clicked() {
  if (showHelp_) {
    if (const int context = FindHelpContext(this)) {
      KxOpenHelp(context);
      // The window's modal result stays untouched and OnClick is not emitted, so asking for help
      // does not close a dialog.
      return;
    }
    KxOpenHelp(-1);
  }
  KxSetModalResult(window(), modalResult_);
  emit OnClick();
}

void TFlatButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  QColor brush = FlatStyleColour(StyleColor::ButtonColorBackground);
  if (flatStyle_ == bsLightTransparent) PanelParentColour(*this, brush);
  if (flatStyle_ == bsDarkTransparent) brush = kDarkTransparentBrush;
  if (!Transparent()) painter.fillRect(rect(), brush);

  QRect textRect = rect();
  const int textLeft = DrawFlatImage(painter, *this, imageList_, imageIndex_, !text().isEmpty());
  if (textLeft >= 0) textRect.setLeft(textLeft);
  painter.setPen(FlatStyleColour(isEnabled() ? StyleColor::ButtonColorTextCold : StyleColor::ButtonColorTextDisabled));

  QString plain = text();
  // The accelerator marks are not drawn as characters, so they must not count towards the width.
  if (showAccelChar_) plain.remove(QLatin1Char('&'));
  // With 70 pixels for the caption, a text of 60 just fits, while one of 61 needs 71 and is too
  // wide.
  const bool tooWide = textRect.width() < QFontMetrics(font()).horizontalAdvance(plain) + kCaptionMargin;
  if (tooWide) {
    // A hint set by the caller is kept; the caption serves as hint only when there is none.
    if (toolTip().isEmpty()) setToolTip(text());
    showHint_ = true;
  }
  DrawFlatCaption(painter, *this, textRect, {text(), alignment_, layout_, wordWrap_, showAccelChar_, tooWide});
  DrawFrames(painter, brush);
}

// Up to three frames lie inside one another: the border at the edge, the active frame one pixel in
// and the dotted focus frame two pixels in.
void TFlatButton::DrawFrames(QPainter& painter, const QColor& brush) {
  DrawFlatFrame(painter, rect(), FlatStyleColour(activeBorder_ && hot_ ? StyleColor::ButtonColorTextHot
                                                                       : StyleColor::ButtonColorBorder));
  const QColor disabledText = FlatStyleColour(StyleColor::ButtonColorTextDisabled);
  if (active_) DrawFlatFrame(painter, rect().adjusted(1, 1, -1, -1), disabledText);
  if (hasFocus() && isEnabled()) {
    // The exclusive-or of two opaque colours clears the alpha byte, so it is set again: 0xFFF0F0F0
    // with 0xFF808080 gives 0x00707070, then 0xFF707070.
    const QColor focus = hot_ ? QColor::fromRgb((brush.rgb() ^ disabledText.rgb()) | 0xFF000000u) : disabledText;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focus, 1, Qt::DotLine));
    // A one-pixel outline covers one pixel more than the rectangle's width and height, hence 3 on
    // the right and bottom: at 70 by 20 it spans x 2 to 67 and y 2 to 17, two pixels from each
    // edge.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
    painter.restore();
  }
}
