// TFlatButton: the flat push button of the shared forms. It takes the focus and keys, paints
// itself flat from the global style, lights up while the mouse is over it and can act as a help
// button.
//   - Active: the button Enter presses now. On every focus change it is the newly focused push
//     button when that is one, else the button's own Default flag; never while disabled.
//   - Keys: the button filters its window's key presses (before a QDialog sees them): Enter while
//     active, or Escape while Cancel, without modifiers, clicks it and is consumed.
//   - Click (a press, a key, its accelerator): with ShowHelp, the first non-zero help context of
//     the button and its parents opens help and stops there; none opens help with -1 and goes on.
//     Then the window gets ModalResult (KxSetModalResult) and OnClick is emitted.
// Qt's own default and auto-default handling is off: Default and Cancel are this button's.
#pragma once

#include <QPushButton>

#include "ui/buttons/flat_button_look.h"
#include "ui/style/flat_control.h"

class TFlatButton : public QPushButton, public IFlatControl, public FlatButtonLook {
  Q_OBJECT
  Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)

 public:
  explicit TFlatButton(QWidget* parent = nullptr);
  explicit TFlatButton(const QString& caption, QWidget* parent = nullptr);

  void UpdateStyle() override;

  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  // Whether hints show; switched on when the caption does not fit.
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value) { showHint_ = value; }

  bool Active() const { return active_; }

 signals:
  void OnClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Initialise();
  void FocusChanged(QWidget* now);
  void WatchWindow();
  bool CanFocus() const;
  bool DialogKey(int key, Qt::KeyboardModifiers modifiers);
  void Clicked();
  void DrawFrames(QPainter& painter, const QColor& brush);

  Qt::Alignment alignment_ = Qt::AlignHCenter;
  bool transparent_ = false;
  int helpContext_ = 0;
  int modalResult_ = 0;
  bool default_ = false;
  bool cancel_ = false;
  bool showHint_ = false;
  bool active_ = false;
  QPointer<QWidget> watchedWindow_;
};
