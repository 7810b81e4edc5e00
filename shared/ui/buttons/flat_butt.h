// TFlatButt: the windowless flat button of the shared forms (a title bar's close cross, image and
// link-like buttons). It takes no focus and no keys; it paints itself from the global style in
// four steps (background, image, caption, frame), lights up while the mouse is over it and can act
// as a help button. A click gives the window its ModalResult (KxSetModalResult, 0 as well) or pops
// up its menu, then emits OnClick. A dark or light transparent button takes the colour of the panel
// it sits on, or of the flat page control whose page it sits on.
#pragma once

#include <QMenu>
#include <QWidget>

#include "ui/buttons/flat_button_look.h"
#include "ui/style/flat_control.h"

class TFlatButt : public QWidget, public IFlatControl, public FlatButtonLook {
  Q_OBJECT
  Q_PROPERTY(QString text READ Caption WRITE SetCaption)
  Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)

 public:
  explicit TFlatButt(QWidget* parent = nullptr);

  void UpdateStyle() override;

  // Kept and saved; no behaviour.
  bool Default() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  QMenu* PopUpMenu() const { return popUpMenu_; }
  void SetPopUpMenu(QMenu* menu) { popUpMenu_ = menu; }
  bool AutoPopUp() const { return autoPopUp_; }
  void SetAutoPopUp(bool value) { autoPopUp_ = value; }
  bool NoBorder() const { return noBorder_; }
  void SetNoBorder(bool value);
  bool RoundBorder() const { return roundBorder_; }
  void SetRoundBorder(bool value);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  // The colour of a bsCustom button's background (and of a no_border frame outside a panel).
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);

  // What a left click does.
  void Click();

 signals:
  void OnClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void EnterHot();
  void LeaveHot();
  QColor BrushColour() const;
  QColor FrameColour() const;
  void DrawRoundFrame(QPainter& painter, const QColor& colour) const;

  bool default_ = false;
  int modalResult_ = 0;
  QPointer<QMenu> popUpMenu_;
  bool autoPopUp_ = false;
  bool noBorder_ = false;
  bool roundBorder_ = false;
  int helpContext_ = 0;
  QString caption_;
  bool transparent_ = false;
  QColor color_;
  bool pressed_ = false;
  QColor customTextColour_;
};
