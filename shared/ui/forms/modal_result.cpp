/*
 * Ends a dialog with a control's result; a null window is ignored.
 */
#include "ui/forms/modal_result.h"

#include <QDialog>

void KxSetModalResult(QWidget* window, int value) {
  auto* dialog = qobject_cast<QDialog*>(window);
  if (!dialog || value == mrNone) return;
  dialog->done(value);
}
