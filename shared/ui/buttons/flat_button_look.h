// What the two flat buttons share besides their painting steps: the image of an image list, the
// colour scheme, the caption's accelerators, layout and wrapping, the help switch and the hot
// state (the mouse over the button). A setter whose value changes repaints the button.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/buttons/flat_paint.h"
#include "ui/forms/kx_image_list.h"

class FlatButtonLook {
 public:
  KxImageList* ImageList() const { return imageList_; }
  void SetImageList(KxImageList* list) { FollowImageList(button_, imageList_, list); }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index) { SetPainted(button_, imageIndex_, index); }
  bool ActiveBorder() const { return activeBorder_; }
  void SetActiveBorder(bool value) { SetPainted(button_, activeBorder_, value); }
  TFlatButtStyle FlatStyle() const { return flatStyle_; }
  void SetFlatStyle(TFlatButtStyle style) { SetPainted(button_, flatStyle_, style); }
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool value) { SetPainted(button_, showAccelChar_, value); }
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout) { SetPainted(button_, layout_, layout); }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value) { SetPainted(button_, wordWrap_, value); }
  bool ShowHelp() const { return showHelp_; }
  void SetShowHelp(bool value) { showHelp_ = value; }

  bool Hot() const { return hot_; }
  QColor FontColor() const { return FlatTextColour(button_); }

 protected:
  explicit FlatButtonLook(QWidget& button) : button_(button) {}
  ~FlatButtonLook() = default;
  FlatButtonLook(const FlatButtonLook&) = delete;
  FlatButtonLook& operator=(const FlatButtonLook&) = delete;

  QPointer<KxImageList> imageList_;
  int imageIndex_ = -1;
  bool activeBorder_ = false;
  TFlatButtStyle flatStyle_ = bsNormal;
  bool showAccelChar_ = true;
  TTextLayout layout_ = tlCenter;
  bool wordWrap_ = false;
  bool showHelp_ = false;
  bool hot_ = false;

 private:
  QWidget& button_;
};
