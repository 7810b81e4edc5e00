// What the flat-button tests share: image lists of plain colours and the style's colours.
#pragma once

#include <QColor>
#include <QPixmap>
#include <memory>

#include "ui/forms/kx_image_list.h"
#include "ui/style/color_word.h"
#include "ui/style/kx_style_object.h"

namespace kxtest {

inline const QColor kImageColour(200, 0, 0);

// `count` images of 16 x 16 pixels in kImageColour.
inline std::unique_ptr<KxImageList> SolidImages(int count, int size = 16) {
  auto list = std::make_unique<KxImageList>(size, size);
  QPixmap image(size, size);
  image.fill(kImageColour);
  for (int i = 0; i < count; ++i) list->Add(image);
  return list;
}

inline QColor StyleColour(StyleColor color) { return ColorWordToQColor(GlobalStyleObject()->Color(color)); }

}  // namespace kxtest
