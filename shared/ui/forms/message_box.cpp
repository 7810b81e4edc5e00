/*
 * Builds a message dialog by measuring its text and placing each child by hand, without a Qt
 * layout. CreateMessageBox sets the form's font, places the icon and the text, makes the buttons,
 * and only then settles the width on which the button row is centred. A click on one of the box's
 * own push buttons passes its modal result to KxSetModalResult, which ends the dialog, and
 * KxMessageBox returns what KxRunModal reports. Escape takes the same path through the cancel
 * button. The hooks are one shared object that is read anew for each box.
 */
#include "ui/forms/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

#include "ui/forms/dialogs_res.h"
#include "ui/forms/modal_result.h"
#include "ui/forms/modal_runner.h"

namespace {

constexpr int kMargin = 8;
constexpr int kSpacing = 10;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonSpacing = 4;
constexpr int kIconSize = 32;
constexpr int kMaxTextWidth = 400;

struct ButtonKind {
  TMsgDlgBtn button;
  const char* name;
  const char* caption;
  int modalResult;
};

// The order of the entries is the order of the buttons from left to right, whatever order the
// caller combined the flags in. The name becomes the object name and stays untranslated; the
// caption reaches the translation hook with its "&" mnemonic mark still in it.
constexpr ButtonKind kButtons[] = {
    {mbYes, "Yes", "&Yes", mrYes},          {mbNo, "No", "&No", mrNo},
    {mbOK, "OK", "OK", mrOk},               {mbCancel, "Cancel", "Cancel", mrCancel},
    {mbAbort, "Abort", "&Abort", mrAbort},  {mbRetry, "Retry", "&Retry", mrRetry},
    {mbIgnore, "Ignore", "&Ignore", mrIgnore}, {mbAll, "All", "&All", mrAll},
};

const char* TypeCaption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirmation";
    case mtCustom: break;
  }
  // Null tells CreateMessageBox that the type has no caption of its own, so the application name
  // is used.
  return nullptr;
}

int IconIndex(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return kIconWarning;
    case mtError: return kIconError;
    case mtInformation: return kIconInformation;
    case mtConfirmation: return kIconConfirmation;
    case mtCustom: break;
  }
  return -1;
}

QColor TypeBackground(TMsgDlgType type) {
  switch (type) {
    case mtError: return {250, 234, 234};
    case mtWarning: return {251, 247, 234};
    default: return {243, 243, 243};
  }
}

QPixmap LibraryIcon(TMsgDlgType type) {
  QStyle::StandardPixmap standard;
  switch (type) {
    case mtWarning: standard = QStyle::SP_MessageBoxWarning; break;
    case mtError: standard = QStyle::SP_MessageBoxCritical; break;
    case mtInformation: standard = QStyle::SP_MessageBoxInformation; break;
    case mtConfirmation: standard = QStyle::SP_MessageBoxQuestion; break;
    default: return {};
  }
  return QApplication::style()->standardIcon(standard).pixmap(kIconSize, kIconSize);
}

// The default button is OK, else Yes, else Retry; the cancel button Cancel, else No, else OK.
TMsgDlgBtn DefaultButton(TMsgDlgButtons buttons) {
  for (TMsgDlgBtn b : {mbOK, mbYes, mbRetry})
    if (buttons.testFlag(b)) return b;
  // Zero matches no entry of kButtons, so no button becomes the default, as with Abort and Ignore
  // alone.
  return TMsgDlgBtn(0);
}

TMsgDlgBtn CancelButton(TMsgDlgButtons buttons) {
  for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
    if (buttons.testFlag(b)) return b;
  // Zero leaves the form without a cancel button. Abort, Retry and Ignore together end here, while
  // Yes and No give No.
  return TMsgDlgBtn(0);
}

// The library's own button: a push button that ends the form with its result.
QAbstractButton* PushButton(QDialog& form, const KxMessageButton& kind) {
  auto* button = new QPushButton(kind.caption, &form);
  // A push button in a dialog is auto-default by itself and would take over the default role when
  // focused; this keeps the role with the button marked below.
  button->setAutoDefault(false);
  button->setDefault(kind.isDefault);
  // Copied out because the description is a local of the caller's loop and is gone by the time of
  // a click.
  const int result = kind.modalResult;
  QObject::connect(button, &QPushButton::clicked, &form, [&form, result] { KxSetModalResult(&form, result); });
  return button;
}

// Escape presses the cancel button; without one it does nothing.
class MessageForm : public QDialog {
 public:
  using QDialog::QDialog;
  QAbstractButton* cancelButton = nullptr;

  // QDialog also calls this when its window is closed, so closing gives the cancel button's
  // result, or is refused when there is no such button.
  void reject() override {
    if (cancelButton) cancelButton->click();
  }
};

}  // namespace

KxMessageBoxHooks& MessageBoxHooks() {
  // Allocated once and never freed, so the reference stays valid even while static objects are
  // destroyed at exit.
  static auto* hooks = new KxMessageBoxHooks;
  return *hooks;
}

std::unique_ptr<QDialog> CreateMessageBox(const QString& text, const QString& caption, TMsgDlgType type,
                                          TMsgDlgButtons buttons) {
  const KxMessageBoxHooks& hooks = MessageBoxHooks();
  const auto translate = [&](const QString& s) { return hooks.translateText ? hooks.translateText(s) : s; };
  auto form = std::make_unique<MessageForm>();
  form->setObjectName(QStringLiteral("MessageForm"));
  // Set before any child exists: the message label inherits this font, and the text is measured
  // with the label's font further down.
  if (hooks.font) {
    QFont font = form->font();
    hooks.font(font);
    form->setFont(font);
  }
  if (hooks.backgroundColour) {
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, hooks.backgroundColour());
    palette.setColor(QPalette::Window, TypeBackground(type));
    form->setPalette(palette);
    form->setAutoFillBackground(true);
  }
  QString title = caption;
  if (title.isEmpty())
    title = TypeCaption(type) ? translate(QString::fromLatin1(TypeCaption(type))) : QApplication::applicationName();
  form->setWindowTitle(title);

  // The icon and the text beside it.
  const int top = hooks.titleHeight > 0 ? hooks.titleHeight : 0;
  int textLeft = kMargin;
  int bodyHeight = 0;
  // A custom box is sorted out first, so IconIndex is not asked for a type without an index. A
  // null picture from the hook also leaves the icon out, and the text then starts at the margin.
  const QPixmap icon = type == mtCustom ? QPixmap() : hooks.iconBitmap ? hooks.iconBitmap(IconIndex(type)) : LibraryIcon(type);
  if (!icon.isNull()) {
    auto* image = new QLabel(form.get());
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(icon);
    image->setGeometry(kMargin, top + kMargin, kIconSize, kIconSize);
    // With an icon the text starts at 8 + 32 + 10 = 50, without one at 8.
    textLeft += kIconSize + kSpacing;
    bodyHeight = kIconSize;
  }
  auto* message = new QLabel(form.get());
  message->setObjectName(QStringLiteral("Message"));
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setText(text);
  // The rectangle limits only the width, to 400 pixels; the height of 0 is no limit, and the
  // result grows with the wrapped lines.
  const QRect textRect =
      QFontMetrics(message->font()).boundingRect(QRect(0, 0, kMaxTextWidth, 0), Qt::TextWordWrap | Qt::AlignLeft, text);
  // The extra pixel gives the label slack, so that it need not wrap a line which the measurement
  // kept whole.
  message->setGeometry(textLeft, top + kMargin, textRect.width() + 1, textRect.height());
  bodyHeight = std::max(bodyHeight, textRect.height());

  // The buttons, in their fixed order.
  if (!buttons) buttons = mbOK;
  const TMsgDlgBtn defaultButton = DefaultButton(buttons);
  const TMsgDlgBtn cancelButton = CancelButton(buttons);
  std::vector<QAbstractButton*> made;
  for (const ButtonKind& kind : kButtons) {
    if (!buttons.testFlag(kind.button)) continue;
    // One button can hold both roles: a lone OK is default and cancel at once.
    const KxMessageButton spec{QString::fromLatin1(kind.name), translate(QString::fromLatin1(kind.caption)),
                               kind.modalResult, kind.button == defaultButton, kind.button == cancelButton};
    // A factory has to return a button, because it is named, sized and perhaps focused right away.
    // The click handling is then up to the factory.
    QAbstractButton* button = hooks.buttonFactory ? hooks.buttonFactory(*form, spec) : PushButton(*form, spec);
    button->setObjectName(spec.name);
    button->resize(kButtonWidth, kButtonHeight);
    if (spec.isCancel) form->cancelButton = button;
    if (spec.isDefault) button->setFocus();
    made.push_back(button);
  }
  // Two buttons take 2 * 75 + 4 = 154 pixels.
  const int buttonsWidth = int(made.size()) * kButtonWidth + int(made.size() - 1) * kButtonSpacing;

  // The wider of text and button row decides. With an icon, a text 100 pixels wide and two buttons
  // it is max(50 + 100 + 8, 154 + 16) = 170.
  int width = std::max(textLeft + textRect.width() + kMargin, buttonsWidth + 2 * kMargin);
  // With no title height and a one-line text beside the icon this is 0 + 8 + 32 + 10 = 50, and the
  // form becomes 50 + 25 + 8 = 83 high.
  const int buttonTop = top + kMargin + bodyHeight + kSpacing;
  const int height = buttonTop + kButtonHeight + kMargin;

  if (hooks.titleHeight > 0) form->setWindowFlag(Qt::FramelessWindowHint);
  if (hooks.titleBarFactory) {
    if (QWidget* bar = hooks.titleBarFactory(*form, title, type)) {
      // A wide bar widens the form, which is why the buttons are moved to their places only after
      // this step.
      width = std::max(width, bar->width());
      bar->setGeometry(0, 0, width, hooks.titleHeight > 0 ? hooks.titleHeight : bar->height());
      bar->raise();
      // A hidden widget learns its size only when shown: the bar's children anchored to its right
      // edge are placed now.
      if (bar->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resized(bar->size(), QSize());
        QCoreApplication::sendEvent(bar, &resized);
        // Cleared so that Qt does not send the same resize again when the bar is shown.
        bar->setAttribute(Qt::WA_PendingResizeEvent, false);
      }
    }
  }
  // Centred on the final width: 154 pixels of buttons in 170 start at 8, and in a form widened to
  // 300 by its bar they start at 73.
  int left = (width - buttonsWidth) / 2;
  for (QAbstractButton* button : made) {
    button->move(left, buttonTop);
    left += kButtonWidth + kButtonSpacing;
  }
  form->setFixedSize(width, height);
  return form;
}

int KxMessageBox(const QString& text, const QString& caption, TMsgDlgType type, TMsgDlgButtons buttons) {
  // The form lives until the runner has returned and is destroyed with its children on leaving.
  const std::unique_ptr<QDialog> form = CreateMessageBox(text, caption, type, buttons);
  return KxRunModal(*form);
}
