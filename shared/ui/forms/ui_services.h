// The UI services of the shared units and their users (the toolbar, the exception dialog, the
// dialogs, the installer): message boxes, an input box, modal runs and the wait cursor, behind one
// replaceable object so that tests record what would be shown.
//
// The default services: ShowInformation, ShowError and ShowWarning show a KxMessageBox of that
// type with an OK button and the type's translated caption; ShowMessage a custom one (no icon)
// with the caption given; InputBox a QInputDialog; every modal form runs through KxRunModal.
// Use them on the UI thread.
#pragma once

#include <QString>
#include <functional>

class QDialog;

class UiServices {
 public:
  virtual ~UiServices() = default;

  virtual void ShowInformation(const QString& text);
  virtual void ShowError(const QString& text);
  virtual void ShowWarning(const QString& text);
  virtual void ShowMessage(const QString& text, const QString& caption);
  // True (and `value` the text entered) when the user confirmed; `value` is kept otherwise.
  virtual bool InputBox(const QString& caption, const QString& prompt, QString& value);
  virtual int RunModal(QDialog& dialog);
};

// The installed services (the default ones until SetUiServices installs others).
UiServices& GetUiServices();
// Installs `services` (not owned; null restores the default) and returns the ones before (null
// for the default).
UiServices* SetUiServices(UiServices* services);

// Runs `action`; a failure it raises (Exception or another std::exception) is shown with
// ShowError of the installed services instead of going further. False after a failure.
bool ShowingErrors(const std::function<void()>& action);

// The wait cursor while it lives: the application's override cursor, nested (an inner one ends
// without ending the outer one's). Nothing outside a widget application's thread.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool shown_ = false;
};
