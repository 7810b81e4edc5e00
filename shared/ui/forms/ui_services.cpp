/*
 * Sends message boxes, input and modal runs through one process-wide pointer to the services,
 * which can be swapped at run time. GetUiServices reads that pointer on each call, so
 * ShowingErrors reports through whichever services are installed when the failure happens.
 * WaitCursor pushes and pops Qt's override cursor stack.
 */
#include "ui/forms/ui_services.h"

#include <QApplication>
#include <QInputDialog>
#include <QThread>

#include "text/exceptions.h"
#include "translate/translate.h"
#include "ui/forms/message_box.h"
#include "ui/forms/modal_runner.h"
#include "ui/forms/translated_text.h"

namespace {

// Returned by reference so that SetUiServices can exchange the pointer in place.
UiServices*& Installed() {
  static UiServices* installed = nullptr;
  return installed;
}

// The cast gives null for a missing or non-widget application, so the thread is compared only when
// there is one.
bool OnApplicationThread() {
  QCoreApplication* application = QCoreApplication::instance();
  return qobject_cast<QApplication*>(application) && QThread::currentThread() == application->thread();
}

}  // namespace

void UiServices::ShowInformation(const QString& text) { KxMessageBox(text, TranslatedText(u"Information"), mtInformation, mbOK); }

void UiServices::ShowError(const QString& text) { KxMessageBox(text, TranslatedText(u"Error"), mtError, mbOK); }

void UiServices::ShowWarning(const QString& text) { KxMessageBox(text, TranslatedText(u"Warning"), mtWarning, mbOK); }

void UiServices::ShowMessage(const QString& text, const QString& caption) {
  KxMessageBox(text, caption, mtCustom, mbOK);
}

bool UiServices::InputBox(const QString& caption, const QString& prompt, QString& value) {
  QInputDialog dialog;
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextValue(value);
  // Goes through the virtual RunModal, so overriding that method alone also governs the input box.
  if (RunModal(dialog) != QDialog::Accepted) return false;
  value = dialog.textValue();
  return true;
}

int UiServices::RunModal(QDialog& dialog) { return KxRunModal(dialog); }

UiServices& GetUiServices() {
  // Not deleted, so the reference stays usable during static destruction.
  static auto* defaults = new UiServices;
  UiServices* installed = Installed();
  return installed ? *installed : *defaults;
}

UiServices* SetUiServices(UiServices* services) { return std::exchange(Installed(), services); }

bool ShowingErrors(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const Exception& error) {
    GetUiServices().ShowError(QString::fromStdU16String(error.Message()));
  } catch (const std::exception& error) {
    GetUiServices().ShowError(QString::fromUtf8(error.what()));
  }
  return false;
}

WaitCursor::WaitCursor() {
  if (!OnApplicationThread()) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  shown_ = true;
}

// An unmatched restore would pop a cursor that somebody else had set.
WaitCursor::~WaitCursor() {
  if (shown_) QGuiApplication::restoreOverrideCursor();
}
