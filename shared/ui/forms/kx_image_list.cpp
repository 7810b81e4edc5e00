/*
 * Stores pixmaps by index and emits Changed only after the change is in place, so a slot that
 * reads the list sees the new state.
 */
#include "ui/forms/kx_image_list.h"

KxImageList::KxImageList(int width, int height, QObject* owner)
    : QObject(owner), width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {}

QPixmap KxImageList::Image(int index) const { return Valid(index) ? images_[size_t(index)] : QPixmap(); }

int KxImageList::Add(const QPixmap& image) {
  images_.push_back(image);
  emit Changed();
  return Count() - 1;
}

bool KxImageList::Replace(int index, const QPixmap& image) {
  if (!Valid(index)) return false;
  images_[size_t(index)] = image;
  emit Changed();
  return true;
}

void KxImageList::Clear() {
  // Clearing an empty list emits nothing, which spares followers a needless repaint.
  if (images_.empty()) return;
  images_.clear();
  emit Changed();
}
