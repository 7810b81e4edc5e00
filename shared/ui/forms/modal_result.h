// Modal results of the shared forms. A control that gives its form a modal result calls
// KxSetModalResult: mrNone keeps the form open; any other value ends a QDialog with done(value).
// A window that is not a dialog has no modal result and is left alone.
#pragma once

class QWidget;

enum KxModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
};

void KxSetModalResult(QWidget* window, int value);
