// TFlatPageControl: the flat page control of the shared forms, a QTabWidget painting its own tabs
// in the tab colours of the global style.
//
// UpdateStyle (also at construction), unless Level is tcl_custom:
//   - InsidePageControl: unselected tabs and the background TabColorActiveEar; the control's colour
//     TabColorActiveEar with no_border, FrameColorBackground1 without;
//   - otherwise: unselected tabs and the background TabColorBackground; the control's colour
//     TabColorBackground with no_border, TabColorActiveEar without;
//   - always: texts TabColorTextActive (selected), TabColorTextCold, TabColorTextDisabled, the
//     frame TabColorActiveBorder, the hot tab's text TabColorTextHot; the style font.
// no_border off shows the card frame and the full frame around the pages.
//
// The tab close button (CloseButtonImageIndex other than -1, from Images) closes the current
// page: OnClose may refuse. The maximise button (MaxButtonImageIndex other than -1) is a TMaxButton
// 16 x 18 on the tab row, 2 pixels left of the close button or 2 pixels from the right edge; it
// starts disabled until MaxButtonEnabled is set, and shows MaxButtonPanel maximised.
//
// Ctrl+1..Ctrl+9 (Alt up) with the focus inside the control are consumed; the page of that number
// (from 1) becomes current when it exists and the card frame is shown. A change of page by the
// user (a tab pressed, Ctrl+digit, Ctrl+Tab) first lets the global UI context, when there is one,
// make the form's active control exit; a failure there keeps the page and is shown as an error.
//
// Flat buttons of bsDarkTransparent and bsLightTransparent on a page take the control's colour.
#pragma once

#include <QColor>
#include <QPointer>
#include <QTabWidget>
#include <functional>

#include "ui/buttons/flat_paint.h"
#include "ui/forms/kx_image_list.h"
#include "ui/style/flat_control.h"

class TFlatButt;
class TFlatPanel;
class TMaxButton;

enum TKxFlatTabControlLevel : uint8_t { tcl_1st = 0, tcl_custom = 1 };

class TFlatPageControl : public QTabWidget, public IFlatControl, public IFlatPageColour {
  Q_OBJECT

 public:
  explicit TFlatPageControl(QWidget* parent = nullptr);

  void UpdateStyle() override;
  QColor PageColour() const override { return color_; }

  TKxFlatTabControlLevel Level() const { return level_; }
  void SetLevel(TKxFlatTabControlLevel level);
  bool InsidePageControl() const { return insidePageControl_; }
  void SetInsidePageControl(bool value);
  bool no_border() const { return noBorder_; }
  void Setno_border(bool value);
  bool ShowCardFrame() const { return !noBorder_; }
  bool ShowFullFrame() const { return !noBorder_; }

  KxImageList* Images() const { return images_; }
  void SetImages(KxImageList* images);

  int CloseButtonImageIndex() const { return closeImageIndex_; }
  void SetCloseButtonImageIndex(int index);
  QString CloseButtonHint() const;
  void SetCloseButtonHint(const QString& hint);
  TFlatButt* CloseButton() const { return closeButton_; }
  // Asked before the close button closes the current page; false keeps it.
  std::function<bool(int index)> OnClose;

  const QString& MaxButtonHint() const { return maxHint_; }
  void SetMaxButtonHint(const QString& hint);
  int MaxButtonImageIndex() const { return maxImageIndex_; }
  void SetMaxButtonImageIndex(int index);
  TFlatPanel* MaxButtonPanel() const { return maxPanel_; }
  void SetMaxButtonPanel(TFlatPanel* panel);
  const QString& MaxButtonFormCaption() const { return maxFormCaption_; }
  void SetMaxButtonFormCaption(const QString& caption) { maxFormCaption_ = caption; }
  TKxFlatTabControlLevel MaxButtonLevel() const { return maxLevel_; }
  void SetMaxButtonLevel(TKxFlatTabControlLevel level);
  bool MaxButtonEnabled() const { return maxEnabled_; }
  void SetMaxButtonEnabled(bool enabled);
  TMaxButton* MaxButton() const { return maxButton_; }

  // The colours UpdateStyle gave (tcl_custom: the ones set here).
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  QColor TabBackgroundColor() const { return tabBackground_; }
  void SetTabBackgroundColor(const QColor& color);
  QColor SelectedTextColor() const { return selectedText_; }
  QColor UnselectedTextColor() const { return unselectedText_; }
  QColor DisabledTextColor() const { return disabledText_; }
  QColor FrameColor() const { return frameColor_; }
  QColor HotTrackColor() const { return hotTrack_; }

  // A change of page as the user makes it: the context's exit first; false when it failed.
  bool SelectPage(int index);
  // The Ctrl+digit rule; true when the key was consumed.
  bool DigitKey(int key, Qt::KeyboardModifiers modifiers);
  // Whether the page may change now (the context's exit); a failure is shown.
  bool ExitActiveControl();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void MakeMaxButton();
  void PlaceButtons();

  TKxFlatTabControlLevel level_ = tcl_1st;
  bool insidePageControl_ = false;
  bool noBorder_ = false;
  QPointer<KxImageList> images_;
  int closeImageIndex_ = -1;
  TFlatButt* closeButton_ = nullptr;
  QString maxHint_;
  int maxImageIndex_ = -1;
  QPointer<TFlatPanel> maxPanel_;
  QString maxFormCaption_;
  TKxFlatTabControlLevel maxLevel_ = tcl_1st;
  bool maxEnabled_ = false;
  TMaxButton* maxButton_ = nullptr;

  QColor color_;
  QColor tabBackground_;
  QColor selectedText_;
  QColor unselectedText_;
  QColor disabledText_;
  QColor frameColor_;
  QColor hotTrack_;
};
