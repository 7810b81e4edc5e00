/*
 * Paints a tab widget flat and lets the form's active control exit before the user changes page.
 * Presses and navigation keys in the tab bar, Ctrl page keys in keyPressEvent, and Ctrl+digit,
 * which an application-wide filter hands to DigitKey and SelectPage, go through ExitActiveControl,
 * and a false result stops the change. UpdateStyle fills the colour members that the control and
 * its tab bar both read while painting. The two buttons exist only while their image index is not
 * -1, and PlaceButtons positions them together.
 */
#include "ui/panels/flat_page_control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTabBar>

#include "ui/buttons/flat_butt.h"
#include "ui/forms/form_helpers.h"
#include "ui/forms/ui_services.h"
#include "ui/panels/flat_panel.h"
#include "ui/panels/max_button.h"

namespace {

constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 18;
constexpr int kButtonGap = 2;
constexpr int kButtonTop = 2;
// Extra width of a tab; its text is centred, so this adds 6 pixels on each side.
constexpr int kTabPadding = 12;

// The tab row, painted flat in the control's colours; a press on another tab first lets the
// control's active control exit.
class TFlatTabBar : public QTabBar {
 public:
  explicit TFlatTabBar(TFlatPageControl& control) : QTabBar(&control), control_(control) {
    setDrawBase(false);
    // Without tracking, moves arrive only while a mouse button is held, and the hot tab would not
    // follow the pointer.
    setMouseTracking(true);
  }

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    size.rwidth() += kTabPadding;
    return size;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), control_.TabBackgroundColor());
    for (int i = 0; i < count(); ++i) {
      const QRect tab = tabRect(i);
      const bool selected = i == currentIndex();
      painter.fillRect(tab, selected ? control_.Color() : control_.TabBackgroundColor());
      // The bottom edge gets no line, leaving the tab open towards the page area, which the
      // control fills with the same colour.
      if (selected) {
        painter.setPen(control_.FrameColor());
        painter.drawLine(tab.topLeft(), tab.topRight());
        painter.drawLine(tab.topLeft(), tab.bottomLeft());
        painter.drawLine(tab.topRight(), tab.bottomRight());
      }
      // Disabled wins over selected and selected over hot, so pointing at the current tab does not
      // change its text colour.
      painter.setPen(!isTabEnabled(i) ? control_.DisabledTextColor()
                     : selected       ? control_.SelectedTextColor()
                     : i == hot_      ? control_.HotTrackColor()
                                      : control_.UnselectedTextColor());
      painter.drawText(tab, Qt::AlignCenter | Qt::TextShowMnemonic, tabText(i));
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    const int hot = tabAt(event->position().toPoint());
    // Repaints only when the pointer moves to another tab; off the tabs tabAt gives -1, which
    // matches no index.
    if (hot != hot_) {
      hot_ = hot;
      update();
    }
    QTabBar::mouseMoveEvent(event);
  }

  void leaveEvent(QEvent* event) override {
    hot_ = -1;
    update();
    QTabBar::leaveEvent(event);
  }

  void mousePressEvent(QMouseEvent* event) override {
    const int index = tabAt(event->position().toPoint());
    // The exit comes last in the condition, so a press on the current tab, a disabled tab or empty
    // space does not disturb the active control.
    if (event->button() == Qt::LeftButton && index >= 0 && index != currentIndex() && isTabEnabled(index) &&
        !control_.ExitActiveControl()) {
      event->accept();
      return;
    }
    QTabBar::mousePressEvent(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Home:
      case Qt::Key_End:
        // Asked before the base class moves the current tab; accepting the key on failure ends it
        // here.
        if (!control_.ExitActiveControl()) {
          event->accept();
          return;
        }
        break;
      default:
        break;
    }
    QTabBar::keyPressEvent(event);
  }

 private:
  TFlatPageControl& control_;
  int hot_ = -1;
};

// Ctrl+digit reaches the innermost flat page control around the widget that gets the key, before
// the widget itself.
class DigitKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() < Qt::Key_1 || key->key() > Qt::Key_9) return false;
    // The first page control met on the way up gives the final answer: an outer one is not asked
    // even when the inner one declines. The window itself is still tested before the walk ends.
    for (QWidget* widget = static_cast<QWidget*>(watched); widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
      if (auto* control = qobject_cast<TFlatPageControl*>(widget)) return control->DigitKey(key->key(), key->modifiers());
    return false;
  }
};

// One filter serves all the page controls. The application owns it, so the QPointer turns null
// when the application goes, and a later application gets a new filter.
void WatchDigitKeys() {
  static QPointer<DigitKeyFilter> filter;
  if (filter || !qApp) return;
  filter = new DigitKeyFilter(qApp);
  qApp->installEventFilter(filter);
}

bool PageKey(const QKeyEvent& event) {
  if (!(event.modifiers() & Qt::ControlModifier)) return false;
  // Qt reports Shift+Tab as Key_Backtab, so the backward direction needs a case of its own.
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

TFlatPageControl::TFlatPageControl(QWidget* parent) : QTabWidget(parent), maxHint_(QStringLiteral("Maximize Content")),
                                                      maxFormCaption_(QStringLiteral("Zenthra Content")) {
  // QTabWidget requires its tab bar to be replaced before any page is added.
  setTabBar(new TFlatTabBar(*this));
  setAutoFillBackground(false);
  WatchDigitKeys();
  UpdateStyle();
  ApplyControlFontTo(*this);
}

void TFlatPageControl::UpdateStyle() {
  // Colours given by SetColor and SetTabBackgroundColor last only under tcl_custom; at the other
  // level the next UpdateStyle replaces both.
  if (level_ != tcl_custom) {
    const QColor activeEar = FlatStyleColour(StyleColor::TabColorActiveEar);
    if (insidePageControl_) {
      tabBackground_ = activeEar;
      color_ = noBorder_ ? activeEar : FlatStyleColour(StyleColor::FrameColorBackground1);
    } else {
      tabBackground_ = FlatStyleColour(StyleColor::TabColorBackground);
      color_ = noBorder_ ? tabBackground_ : activeEar;
    }
  }
  selectedText_ = FlatStyleColour(StyleColor::TabColorTextActive);
  unselectedText_ = FlatStyleColour(StyleColor::TabColorTextCold);
  disabledText_ = FlatStyleColour(StyleColor::TabColorTextDisabled);
  frameColor_ = FlatStyleColour(StyleColor::TabColorActiveBorder);
  hotTrack_ = FlatStyleColour(StyleColor::TabColorTextHot);
  update();
  // The tab bar is a separate widget that paints from these members, so it needs its own repaint.
  tabBar()->update();
}

void TFlatPageControl::SetColor(const QColor& color) {
  color_ = color;
  update();
  tabBar()->update();
}

void TFlatPageControl::SetTabBackgroundColor(const QColor& color) {
  tabBackground_ = color;
  update();
  tabBar()->update();
}

void TFlatPageControl::SetLevel(TKxFlatTabControlLevel level) {
  if (level_ == level) return;
  level_ = level;
  if (maxButton_) maxButton_->SetLevel(level);
  UpdateStyle();
}

void TFlatPageControl::SetInsidePageControl(bool value) {
  if (insidePageControl_ == value) return;
  insidePageControl_ = value;
  UpdateStyle();
}

void TFlatPageControl::Setno_border(bool value) {
  if (noBorder_ == value) return;
  noBorder_ = value;
  UpdateStyle();
}

void TFlatPageControl::SetImages(KxImageList* images) {
  images_ = images;
  if (maxButton_) maxButton_->SetImageList(images);
  if (closeButton_) closeButton_->SetImageList(images);
}

void TFlatPageControl::SetCloseButtonImageIndex(int index) {
  closeImageIndex_ = index;
  if (index == -1) {
    // The member is cleared as the button is taken for deletion, so PlaceButtons and the setters
    // then find null instead of a dead pointer.
    delete std::exchange(closeButton_, nullptr);
  } else {
    if (!closeButton_) {
      closeButton_ = new TFlatButt(this);
      closeButton_->resize(kButtonWidth, kButtonHeight);
      closeButton_->SetTransparent(true);
      closeButton_->SetNoBorder(true);
      closeButton_->SetImageList(images_);
      connect(closeButton_, &TFlatButt::OnClick, this, [this] {
        const int current = currentIndex();
        // Without an OnClose handler the page is removed unasked. removeTab takes the page out of
        // the control but does not delete its widget.
        if (current >= 0 && (!OnClose || OnClose(current))) removeTab(current);
      });
      closeButton_->show();
    }
    closeButton_->SetImageIndex(index);
  }
  PlaceButtons();
}

QString TFlatPageControl::CloseButtonHint() const { return closeButton_ ? closeButton_->toolTip() : QString(); }

// The hint lives only in the button's tooltip: it is ignored while there is no button and goes
// when the button is deleted, so set the image index first.
void TFlatPageControl::SetCloseButtonHint(const QString& hint) {
  if (closeButton_) closeButton_->setToolTip(hint);
}

void TFlatPageControl::SetMaxButtonHint(const QString& hint) {
  maxHint_ = hint;
  if (!maxButton_) return;
  maxButton_->setToolTip(hint);
  maxButton_->SetShowHint(!hint.isEmpty());
}

void TFlatPageControl::SetMaxButtonImageIndex(int index) {
  maxImageIndex_ = index;
  if (index == -1) {
    delete std::exchange(maxButton_, nullptr);
    // No new layout is needed, because the close button's place does not depend on this button.
    return;
  }
  if (!maxButton_) MakeMaxButton();
  maxButton_->SetImageIndex(index);
}

void TFlatPageControl::SetMaxButtonPanel(TFlatPanel* panel) {
  maxPanel_ = panel;
  if (maxButton_) maxButton_->SetPanel(panel);
}

void TFlatPageControl::SetMaxButtonLevel(TKxFlatTabControlLevel level) {
  if (maxLevel_ == level) return;
  maxLevel_ = level;
  if (maxButton_) maxButton_->SetLevel(level);
  update();
}

void TFlatPageControl::SetMaxButtonEnabled(bool enabled) {
  maxEnabled_ = enabled;
  if (maxButton_) maxButton_->setEnabled(enabled);
}

// Applies the remembered panel, enabled state, hint and images to the new button, which is why
// their setters may be called before it exists.
void TFlatPageControl::MakeMaxButton() {
  maxButton_ = new TMaxButton(this);
  maxButton_->resize(kButtonWidth, kButtonHeight);
  maxButton_->SetPanel(maxPanel_);
  maxButton_->SetLevel(level_);
  maxButton_->SetCustomColor(tabBackground_);
  maxButton_->SetFormCaption(maxFormCaption_);
  maxButton_->setEnabled(maxEnabled_);
  maxButton_->setToolTip(maxHint_);
  maxButton_->SetShowHint(!maxHint_.isEmpty());
  maxButton_->SetImageList(images_);
  maxButton_->SetImageIndex(maxImageIndex_);
  maxButton_->show();
  PlaceButtons();
}

void TFlatPageControl::PlaceButtons() {
  // In a control 300 wide the close button lands at 300 - 16 - 2 = 282, and the maximise button
  // below at 282 - 16 - 2 = 264.
  if (closeButton_) closeButton_->move(width() - closeButton_->width() - kButtonGap, kButtonTop);
  if (!maxButton_) return;
  const int buttonWidth = maxButton_->width();
  int left = width() - buttonWidth - kButtonGap;
  int top = kButtonTop;
  if (closeButton_) {
    left = std::max(0, closeButton_->x() - buttonWidth - kButtonGap);
    top = closeButton_->y();
  }
  // Reached when there is no room on the left: at width 30 the close button is at 12, 12 - 16 - 2
  // is clamped to 0, and this button goes to 12 as well, raised above the other.
  if (left <= 0) left = width() - buttonWidth - kButtonGap;
  maxButton_->move(left, top);
  maxButton_->raise();
}

// The exit reports failure by throwing; ShowingErrors turns that into a message and false.
bool TFlatPageControl::ExitActiveControl() {
  return ShowingErrors([this] { ContextExitActiveControl(window()); });
}

bool TFlatPageControl::SelectPage(int index) {
  // An index out of range gives false, while the current page gives true without running the exit.
  // In an empty control currentIndex is -1, so -1 gives true.
  if (index < 0 || index >= count() || index == currentIndex()) return index == currentIndex();
  if (!ExitActiveControl()) return false;
  setCurrentIndex(index);
  return true;
}

bool TFlatPageControl::DigitKey(int key, Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier)) return false;
  if (key < Qt::Key_1 || key > Qt::Key_9) return false;
  QWidget* focused = QApplication::focusWidget();
  // A key is left alone unless the focus is on this control or something inside it.
  if (!focused || (focused != this && !isAncestorOf(focused))) return false;
  // Ctrl+3 gives number 3, which needs at least three pages and selects index 2.
  const int number = key - Qt::Key_0;
  if (count() >= number && ShowCardFrame()) SelectPage(number - 1);
  // Consumed even when the page is missing or the exit failed, so the digit does not reach the
  // focused widget.
  return true;
}

void TFlatPageControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // QRect::bottom is the last row inside the bar: a bar of 24 rows from 0 gives 23, and the pages
  // start at 24. With the bar hidden they take the full height.
  const int top = tabBar()->isVisible() ? tabBar()->geometry().bottom() + 1 : 0;
  const QRect pages(0, top, width(), height() - top);
  painter.fillRect(pages, color_);
  if (ShowFullFrame()) DrawFlatFrame(painter, pages, frameColor_);
}

void TFlatPageControl::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  // Both buttons hang on the right edge, so each change of width has to move them.
  PlaceButtons();
}

void TFlatPageControl::keyPressEvent(QKeyEvent* event) {
  // After a successful exit the key falls through to the base class, which makes the change
  // itself.
  if (PageKey(*event) && !ExitActiveControl()) {
    event->accept();
    return;
  }
  QTabWidget::keyPressEvent(event);
}
