// KxImageList: the pictures of the flat controls and the side bar, all of one width and height,
// addressed by index. Every change (an image added, replaced or the list cleared) emits Changed,
// which the controls that draw from the list follow; they follow QObject::destroyed too.
// Use it on the UI thread.
#pragma once

#include <QObject>
#include <QPixmap>
#include <vector>

class KxImageList : public QObject {
  Q_OBJECT

 public:
  KxImageList(int width, int height, QObject* owner = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return int(images_.size()); }
  // The image at `index`; a null pixmap when the index is out of range.
  QPixmap Image(int index) const;
  bool Valid(int index) const { return index >= 0 && index < Count(); }

  // Returns the new image's index.
  int Add(const QPixmap& image);
  // False (and nothing changed) when the index is out of range.
  bool Replace(int index, const QPixmap& image);
  void Clear();

 signals:
  void Changed();

 private:
  int width_;
  int height_;
  std::vector<QPixmap> images_;
};
