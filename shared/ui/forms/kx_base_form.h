// TKxBaseForm: the base of every own form of the client libraries. A top-level window of its own
// (Qt::Window: its own taskbar entry even when it has an owner, never a tool window) in the button
// face colour with the font "MS Sans Serif" of 11 pixels until the style font replaces it.
//
// After construction, once: the style font (ApplyControlFont, no component), the flat style down
// the form (ApplyStyleToComponent), OnCreate, then the product words replaced in its texts
// (ReplaceInComponent with TitleReplacer). A derived class ends its constructor with
// AfterConstruction(); a form that does not is finished on its first polish at the latest.
//
// Close request: the window message 0x04F1 (a KxMessageEvent) is posted with the same arguments to
// the owner's window, when the form has an owner; then a form showing modally closes itself with
// the modal result Cancel. A request therefore travels up the chain of owners, and every modal
// form of the chain closes.
#pragma once

#include <QDialog>

#include "kx/types.h"

class TKxStyleObject;

inline constexpr UINT kCloseRequestMessage = 0x04F1;

class TKxBaseForm : public QDialog {
  Q_OBJECT

 public:
  explicit TKxBaseForm(QWidget* owner = nullptr);

  // The global style object (null outside the UI module's life).
  TKxStyleObject* Style() const;

  // The after-construction steps; only the first call does anything.
  void AfterConstruction();
  bool Constructed() const { return constructed_; }

 signals:
  void OnCreate();

 protected:
  bool event(QEvent* event) override;

 private:
  void CloseRequest(WPARAM wParam, LPARAM lParam);

  bool constructed_ = false;
};
