/*
 * Checks by pixels how a tile image paints its picture: repeated from the top-left corner, drawn
 * once, or not at all without a picture. The test picture has one red pixel at its top-left and is
 * blue elsewhere, so each red pixel in a grab marks the place where a copy starts.
 */
#include "ui/forms/tile_image.h"

#include <gtest/gtest.h>

#include "support/qt/ui_test_support.h"

namespace {

using kxtest::PixelAt;

const QColor kCorner(255, 0, 0);
const QColor kRest(0, 0, 255);

// A picture of `size` in kRest with its top-left pixel kCorner.
QPixmap Picture(int size) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(kRest);
  image.setPixelColor(0, 0, kCorner);
  return QPixmap::fromImage(image);
}

TEST(TileImage, StartsAs105SquareWithoutPictureOrTiling) {
  TTileImage tile;
  EXPECT_EQ(tile.size(), QSize(105, 105));
  EXPECT_FALSE(tile.TileImage());
  EXPECT_TRUE(tile.Picture().isNull());
}

TEST(TileImage, TilesInStepsOfThePictureOrDrawsItOnce) {
  struct Case {
    int pictureSize;
    bool tile;
    std::vector<QPoint> corners;
    std::vector<QPoint> notCorners;
  };
  // In the 100 by 100 control a picture of 30 starts at 0, 30, 60 and 90, the last copy being cut
  // at the edge. A picture of 200 is larger than the control, so tiling shows a single corner.
  const Case cases[] = {
      {30, true, {{0, 0}, {30, 0}, {0, 30}, {90, 90}}, {{1, 1}, {29, 0}, {31, 30}}},
      {30, false, {{0, 0}}, {{30, 0}, {90, 90}}},
      {200, true, {{0, 0}}, {{1, 0}, {99, 99}}},
  };
  for (const Case& c : cases) {
    TTileImage tile;
    tile.resize(100, 100);
    tile.SetTileImage(c.tile);
    tile.SetPicture(Picture(c.pictureSize));
    const QImage image = kxtest::SavedGrab(tile, QStringLiteral("tile_%1_%2").arg(c.pictureSize).arg(c.tile));
    for (const QPoint& p : c.corners) EXPECT_EQ(PixelAt(image, p.x(), p.y()), kCorner) << c.pictureSize << c.tile << p.x() << "," << p.y();
    for (const QPoint& p : c.notCorners) EXPECT_NE(PixelAt(image, p.x(), p.y()), kCorner) << c.pictureSize << c.tile << p.x() << "," << p.y();
    // Drawn once, the picture must leave the columns to its right, from pictureSize to 99, free of
    // its blue.
    if (!c.tile) {
      EXPECT_FALSE(kxtest::HasPixel(image, kRest, c.pictureSize, 0, 99, 99));
    }
  }
}

TEST(TileImage, ThePictureIsCopiedAndNothingIsDrawnWithoutOne) {
  TTileImage tile;
  tile.resize(60, 60);
  tile.SetTileImage(true);
  QImage before = kxtest::SavedGrab(tile, QStringLiteral("tile_none"));
  EXPECT_FALSE(kxtest::HasPixel(before, kCorner, 0, 0, 59, 59));
  EXPECT_FALSE(kxtest::HasPixel(before, kRest, 0, 0, 59, 59));

  QPixmap picture = Picture(20);
  tile.SetPicture(picture);
  // The caller's pixmap is overpainted after it was set; the tile must go on showing the old
  // pixels. Steps of 20 put a corner at 40, 40.
  picture.fill(Qt::green);
  const QImage after = tile.grab().toImage();
  EXPECT_EQ(PixelAt(after, 40, 40), kCorner);
  EXPECT_FALSE(kxtest::HasPixel(after, QColor(Qt::green), 0, 0, 59, 59));
}

}  // namespace
