// The message box of the shared units: a text with the icon of its type and a row of buttons; the
// answer is the modal result of the button pressed. KxMessageBox builds the form
// (CreateMessageBox) and shows it through KxRunModal.
//
// The box asks seven hooks while it builds its form (MessageBoxHooks; an empty hook is not asked):
//   - backgroundColour: the form's colour, which the box then replaces by the colour of its type
//     (error RGB 250, 234, 234; warning 251, 247, 234; any other 243, 243, 243);
//   - buttonFactory: makes each button on the form and gives it its modal result, default and
//     cancel role (without it: push buttons that end the form with their result);
//   - translateText: the buttons' captions and the types' captions;
//   - iconBitmap: the 32 x 32 picture of the type (KxMessageIconIndex);
//   - titleBarFactory: the title bar put at the top of the form, across its whole width;
//   - titleHeight: when positive, the form has no window caption and its client grows by it;
//   - font: the form's font.
// The form is at least as wide as its title bar. The UI module start fills five of them
// (ui/panels/message_box_style.h).
#pragma once

#include <QColor>
#include <QDialog>
#include <QFlags>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>

class QAbstractButton;

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// What a button of the box is to be.
struct KxMessageButton {
  QString name;     // "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All"
  QString caption;  // translated when there is a text hook
  int modalResult;
  bool isDefault;
  bool isCancel;
};

struct KxMessageBoxHooks {
  std::function<QColor()> backgroundColour;
  std::function<QAbstractButton*(QDialog& form, const KxMessageButton& button)> buttonFactory;
  std::function<QString(const QString&)> translateText;
  std::function<QPixmap(int index)> iconBitmap;
  std::function<QWidget*(QDialog& form, const QString& caption, TMsgDlgType type)> titleBarFactory;
  int titleHeight = 0;
  std::function<void(QFont&)> font;
};

// The process's hooks. Fill them on the UI thread, before boxes are shown.
KxMessageBoxHooks& MessageBoxHooks();

// The box's form, built and not shown. An empty caption becomes the type's caption ("Warning",
// "Error", "Information", "Confirmation"; the application's name for a custom box). No buttons
// make an OK button. The text is shown as plain text. Children: "Image" (the icon), "Message"
// (the text), the buttons by their names, the title bar (when made).
std::unique_ptr<QDialog> CreateMessageBox(const QString& text, const QString& caption, TMsgDlgType type,
                                          TMsgDlgButtons buttons);

// The answer: the modal result of the button pressed (KxModalResult), as KxRunModal returns it.
int KxMessageBox(const QString& text, const QString& caption, TMsgDlgType type, TMsgDlgButtons buttons);
