/*
 * Gives message boxes their flat look by filling a shared set of hooks with functions for the
 * background colour, the buttons, the icons and the title bar. InstallMessageBoxStyle only stores
 * them; they do their work when called. The title bar is a panel with a caption, a close button
 * and a separator, and an event filter owned by the bar keeps the last two at the right edge and
 * turns presses into moves of the form.
 */
#include "ui/panels/message_box_style.h"

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

#include "ui/buttons/flat_butt.h"
#include "ui/buttons/flat_button.h"
#include "ui/buttons/flat_paint.h"
#include "ui/forms/dialogs_res.h"
#include "ui/forms/modal_result.h"
#include "ui/panels/flat_panel.h"
#include "ui/style/kx_style_object.h"

namespace {

constexpr int kCloseTop = 2;
constexpr int kCloseWidth = 13;
constexpr int kCloseHeight = 16;
constexpr int kSeparatorWidth = 2;
constexpr int kRightGap = 4;

QColor TitleColour(TMsgDlgType type) {
  switch (type) {
    case mtError: return {216, 75, 76};
    case mtWarning: return {231, 186, 61};
    default: return {168, 173, 182};
  }
}

// Keeps the close button and the separator at the bar's right edge, and drags the form with the
// mouse: through the window system when it can, else by moving the form itself.
class TitleBarHandler : public QObject {
 public:
  // As a QObject child of the bar the filter is destroyed with it, so it needs no other owner.
  TitleBarHandler(QWidget& bar, QWidget& close, QWidget& separator)
      : QObject(&bar), bar_(bar), close_(close), separator_(separator) {
    bar.installEventFilter(this);
  }

  void PlaceRightEdge() {
    // In a bar 200 wide Close goes to 200 - 13 - 4 = 183 and the separator to 179.
    close_.move(bar_.width() - kCloseWidth - kRightGap, kCloseTop);
    separator_.move(close_.x() - kRightGap, 0);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
        PlaceRightEdge();
        break;
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) break;
        QWidget* form = bar_.window();
        QWindow* window = form->windowHandle();
        // When the window system takes over the move, dragging_ stays false and the manual move
        // below does nothing. Without a native window, windowHandle() is null and the manual drag
        // is used.
        if (window && window->startSystemMove()) return true;
        dragging_ = true;
        pressGlobal_ = mouse->globalPosition().toPoint();
        pressForm_ = form->pos();
        return true;
      }
      case QEvent::MouseMove:
        if (dragging_) {
          // The offset is taken from the press, not from the last move, so skipped events add no
          // drift: pressed at x 500 with the form at 300, a pointer at 520 puts the form at 320.
          bar_.window()->move(pressForm_ + static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - pressGlobal_);
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        dragging_ = false;
        break;
      default:
        break;
    }
    // Resizes, releases and unhandled events still reach the bar's own handlers.
    return false;
  }

 private:
  QWidget& bar_;
  QWidget& close_;
  QWidget& separator_;
  bool dragging_ = false;
  QPoint pressGlobal_;
  QPoint pressForm_;
};

QAbstractButton* FlatButtonFactory(QDialog& form, const KxMessageButton& spec) {
  auto* button = new TFlatButton(spec.caption, &form);
  button->SetTransparent(true);
  button->SetModalResult(spec.modalResult);
  button->SetDefault(spec.isDefault);
  button->SetCancel(spec.isCancel);
  return button;
}

QPixmap DialogIcon(int index) {
  const TDialogsDM* dialogs = DialogsDM();
  return dialogs ? dialogs->Icons.Image(index) : QPixmap();
}

}  // namespace

QWidget* MakeMessageTitleBar(QDialog& form, const QString& caption, TMsgDlgType type) {
  auto* bar = new TFlatPanel(&form);
  bar->setObjectName(QStringLiteral("Title"));
  bar->SetLevel(pl_custom);
  bar->SetColor(TitleColour(type));
  QFont font = bar->font();
  if (const TKxStyleObject* style = GlobalStyleObject()) style->ApplyStyleFont(font);
  font.setBold(true);
  bar->setFont(font);
  SetFlatTextColour(*bar, Qt::white);

  auto* label = new QLabel(QStringLiteral("  ") + caption + QStringLiteral("  "), bar);
  label->setObjectName(QStringLiteral("TitleLabel"));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Presses over the caption fall through to the bar, where the filter starts the drag.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setGeometry(0, 0, label->sizeHint().width(), kMessageTitleHeight);

  auto* close = new TFlatButt(bar);
  close->setObjectName(QStringLiteral("Close"));
  close->setGeometry(0, kCloseTop, kCloseWidth, kCloseHeight);
  close->SetNoBorder(true);
  close->SetColor(bar->Color());
  close->SetTransparent(true);
  close->SetModalResult(mrCancel);
  if (TDialogsDM* dialogs = DialogsDM()) close->SetImageList(&dialogs->Buttons);
  close->SetImageIndex(kMessageCloseImage);

  auto* separator = new TFlatPanel(bar);
  separator->setObjectName(QStringLiteral("Separator"));
  separator->SetLevel(pl_custom);
  separator->SetColor(form.palette().color(QPalette::Window));
  separator->setGeometry(0, 0, kSeparatorWidth, kMessageTitleHeight);

  auto* handler = new TitleBarHandler(*bar, *close, *separator);
  bar->resize(label->width() + kSeparatorWidth + kCloseWidth + kRightGap, kMessageTitleHeight);
  // A widget not yet shown gets its resize event only later, so the right edge is placed by hand
  // here. A label 100 wide gives a bar of 119, Close at 102 and the separator at 98.
  handler->PlaceRightEdge();
  return bar;
}

void InstallMessageBoxStyle() {
  KxMessageBoxHooks& hooks = MessageBoxHooks();
  hooks.backgroundColour = [] { return FlatStyleColour(StyleColor::FrameColorBackground1); };
  hooks.buttonFactory = FlatButtonFactory;
  hooks.iconBitmap = DialogIcon;
  hooks.titleBarFactory = MakeMessageTitleBar;
  // The same constant sizes the bar, so the height told to the box and the bar's own agree.
  hooks.titleHeight = kMessageTitleHeight;
}
