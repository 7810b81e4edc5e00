/*
 * Carries numbered window messages through Qt's event system, either queued or delivered directly.
 */
#include "ui/forms/kx_message.h"

#include <QCoreApplication>
#include <QWidget>

QEvent::Type KxMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

BOOL KxPostMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!widget) return FALSE;
  // The event queue takes ownership and deletes the event, so it must come from the heap.
  QCoreApplication::postEvent(widget, new KxMessageEvent(message, wParam, lParam));
  return TRUE;
}

LRESULT KxSendMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!widget) return 0;
  // sendEvent does not take ownership, so the event can live on the stack and its result be read
  // afterwards.
  KxMessageEvent event(message, wParam, lParam);
  QCoreApplication::sendEvent(widget, &event);
  return event.Result();
}
