// TTileImage: a picture control (105 x 105 at start) that draws its picture once at the top-left
// corner, or, with TileImage on, again and again from the top-left corner in steps of the
// picture's size until the control is covered. Without a picture it draws nothing.
#pragma once

#include <QPixmap>
#include <QWidget>

class TTileImage : public QWidget {
 public:
  explicit TTileImage(QWidget* parent = nullptr);

  const QPixmap& Picture() const { return picture_; }
  // Copies the picture and repaints.
  void SetPicture(const QPixmap& picture);
  bool TileImage() const { return tileImage_; }
  void SetTileImage(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  bool tileImage_ = false;
};
