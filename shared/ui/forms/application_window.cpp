/*
 * Holds the host's main window in a guarded pointer, which turns null when the window is
 * destroyed.
 */
#include "ui/forms/application_window.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& Window() {
  static auto* window = new QPointer<QWidget>;
  return *window;
}

}  // namespace

QWidget* KxApplicationWindow() { return Window(); }

QWidget* SetKxApplicationWindow(QWidget* window) {
  QWidget* before = Window();
  Window() = window;
  return before;
}
