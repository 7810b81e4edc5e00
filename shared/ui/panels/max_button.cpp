/*
 * Paints a small flat button and, on a click, lends its panel to a temporary maximised host form
 * until that form's modal run ends. Maximise notes the panel's place and the application window's
 * state first, moves the panel, runs the host, and then goes through one restore step shared by
 * the normal and the failing path. The panel is held through a guarded pointer, so a panel
 * destroyed meanwhile is not moved back.
 */
#include "ui/panels/max_button.h"

#include <QPainter>

#include "ui/buttons/flat_paint.h"
#include "ui/forms/application_window.h"
#include "ui/forms/modal_runner.h"
#include "ui/forms/ui_services.h"
#include "ui/panels/flat_panel.h"
#include "ui/panels/host_form.h"
#include "ui/panels/widget_place.h"

namespace {

constexpr int kMaxButtonWidth = 16;

// Both the way out and the way back go through here; a panel offering ISpecialWindow gets only the
// new parent, and plainMove is then not called.
void MovePanel(TFlatPanel& panel, QWidget* parent, const std::function<void()>& plainMove) {
  if (auto* special = dynamic_cast<ISpecialWindow*>(&panel))
    special->MoveToParent(parent);
  else
    plainMove();
}

}  // namespace

TMaxButton::TMaxButton(QWidget* parent) : TFlatButton(parent) {
  setText(QString());
  resize(kMaxButtonWidth, height());
  connect(this, &QAbstractButton::clicked, this, [this] { ShowingErrors([this] { Maximise(); }); });
}

void TMaxButton::SetLevel(int level) { SetPainted(*this, level_, level); }

void TMaxButton::SetCustomColor(const QColor& color) { SetPainted(*this, customColor_, color); }

void TMaxButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor brush = FlatStyleColour(StyleColor::ButtonColorBackground);
  if (level_ == 1) {
    brush = customColor_;
  } else if (flatStyle_ == bsLightTransparent) {
    PanelParentColour(*this, brush);
  } else if (flatStyle_ == bsDarkTransparent) {
    brush = kDarkTransparentBrush;
  }
  if (!Transparent()) painter.fillRect(rect(), brush);
  QRect textRect = rect();
  const int textLeft = DrawFlatImage(painter, *this, imageList_, imageIndex_, !text().isEmpty());
  // A negative result leaves the caption the button's whole width.
  if (textLeft >= 0) textRect.setLeft(textLeft);
  painter.setPen(FlatStyleColour(isEnabled() ? StyleColor::ButtonColorTextCold : StyleColor::ButtonColorTextDisabled));
  DrawFlatCaption(painter, *this, textRect, {text(), Alignment(), layout_, wordWrap_, showAccelChar_, false});
}

void TMaxButton::Maximise() {
  if (!panel_) return;
  TFlatPanel& panel = *panel_;
  const QPointer<QWidget> applicationWindow = KxApplicationWindow();
  SetKxApplicationWindow(nullptr);
  // Noted before anything is hidden, so that a window already hidden stays hidden afterwards.
  const bool windowWasVisible = applicationWindow && applicationWindow->isVisible();
  const WidgetPlace place(panel);
  std::unique_ptr<TfrmHost> host;
  bool moved = false;
  // Back as it was, whatever step failed.
  const auto restore = [&] {
    // The panel must leave before the host is destroyed, because a QWidget deletes its children
    // with itself.
    if (moved && panel_) MovePanel(panel, place.Parent(), [&] { place.Restore(panel); });
    host.reset();
    if (applicationWindow && windowWasVisible) applicationWindow->show();
    SetKxApplicationWindow(applicationWindow);
  };
  try {
    host = std::make_unique<TfrmHost>();
    host->setWindowTitle(formCaption_);
    TfrmHost& form = *host;
    MovePanel(panel, form.pnlMain(), [&] { form.Hold(panel); });
    moved = true;
    if (applicationWindow) applicationWindow->hide();
    KxRunModal(form);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}
