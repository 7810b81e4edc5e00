/*
 * Each setter stores its value and schedules a repaint, so the drawing itself happens in
 * paintEvent, from whatever picture and tiling flag are current by then.
 */
#include "ui/forms/tile_image.h"

#include <QPainter>

namespace {

constexpr int kStartSize = 105;

}  // namespace

TTileImage::TTileImage(QWidget* parent) : QWidget(parent) { resize(kStartSize, kStartSize); }

void TTileImage::SetPicture(const QPixmap& picture) {
  picture_ = picture.copy();
  update();
}

void TTileImage::SetTileImage(bool value) {
  if (tileImage_ == value) return;
  tileImage_ = value;
  update();
}

void TTileImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  if (tileImage_)
    painter.drawTiledPixmap(rect(), picture_);
  else
    painter.drawPixmap(0, 0, picture_);
}
