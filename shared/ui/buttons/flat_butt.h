// TFlatButt: the windowless flat button of the shared forms (a title bar's close cross, image and
// link-like buttons). It takes no focus and no keys; it paints itself from the global style in
// four steps (background, image, caption, frame), lights up while the mouse is over it and can act
// as a help button. A click gives the window its ModalResult (KxSetModalResult, 0 as well) or pops
// up its menu, then emits OnClick.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "ui/buttons/flat_paint.h"
#include "ui/forms/kx_image_list.h"
#include "ui/style/flat_control.h"

class TFlatButt : public QWidget, public IFlatControl {
  Q_OBJECT
  Q_PROPERTY(QString text READ Caption WRITE SetCaption)
  Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)

 public:
  explicit TFlatButt(QWidget* parent = nullptr);

  void UpdateStyle() override;

  // Kept and saved; no behaviour.
  bool Default() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  KxImageList* ImageList() const { return imageList_; }
  void SetImageList(KxImageList* list);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int value) { modalResult_ = value; }
  bool ActiveBorder() const { return activeBorder_; }
  void SetActiveBorder(bool value);
  TFlatButtStyle FlatStyle() const { return flatStyle_; }
  void SetFlatStyle(TFlatButtStyle style);
  QMenu* PopUpMenu() const { return popUpMenu_; }
  void SetPopUpMenu(QMenu* menu) { popUpMenu_ = menu; }
  bool AutoPopUp() const { return autoPopUp_; }
  void SetAutoPopUp(bool value) { autoPopUp_ = value; }
  bool NoBorder() const { return noBorder_; }
  void SetNoBorder(bool value);
  bool RoundBorder() const { return roundBorder_; }
  void SetRoundBorder(bool value);
  bool ShowHelp() const { return showHelp_; }
  void SetShowHelp(bool value) { showHelp_ = value; }
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }
  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  // The colour of a bsCustom button's background (and of a no_border frame outside a panel).
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);

  bool Hot() const { return hot_; }
  QColor FontColor() const { return FlatTextColour(*this); }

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
  QPointer<KxImageList> imageList_;
  int imageIndex_ = -1;
  int modalResult_ = 0;
  bool activeBorder_ = false;
  TFlatButtStyle flatStyle_ = bsNormal;
  QPointer<QMenu> popUpMenu_;
  bool autoPopUp_ = false;
  bool noBorder_ = false;
  bool roundBorder_ = false;
  bool showHelp_ = false;
  int helpContext_ = 0;
  QString caption_;
  bool showAccelChar_ = true;
  bool transparent_ = false;
  TTextLayout layout_ = tlCenter;
  bool wordWrap_ = false;
  QColor color_;
  bool hot_ = false;
  bool pressed_ = false;
  QColor customTextColour_;
};
