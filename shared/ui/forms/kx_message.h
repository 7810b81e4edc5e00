// Window messages between the shared forms and controls, carried as one registered QEvent type:
// KxMessageEvent holds the message number and its two arguments, and a result the receiver may
// set. A widget that answers messages handles this event type in its event(). KxPostMessage queues
// the event (from any thread) and returns at once; KxSendMessage delivers it at once on the
// widget's thread and returns the receiver's result.
#pragma once

#include <QEvent>

#include "kx/types.h"

class QWidget;

class KxMessageEvent : public QEvent {
 public:
  KxMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
      : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

  // The registered event type, the same for every message.
  static QEvent::Type EventType();

  UINT Message() const { return message_; }
  WPARAM WParam() const { return wParam_; }
  LPARAM LParam() const { return lParam_; }
  LRESULT Result() const { return result_; }
  void SetResult(LRESULT result) { result_ = result; }

 private:
  UINT message_;
  WPARAM wParam_;
  LPARAM lParam_;
  LRESULT result_ = 0;
};

// FALSE for a null widget; TRUE once the event is queued.
BOOL KxPostMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);
// 0 for a null widget; else the result the receiver set (0 when it set none). Call it on the
// widget's thread.
LRESULT KxSendMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);
