/*
 * Starts and stops the modules around a test, and shows, grabs and probes widgets so that tests
 * can check their pixels.
 */
#include "support/qt/ui_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include "module/shared_module.h"
#include "ui/ui_module.h"

namespace kxtest {

UiModuleScope::UiModuleScope() : language_(0x0409) {
  SharedModuleStart();
  SharedUiModuleStart();
}

// Stops in the reverse order of the start; language_ is destroyed only after this body, so it
// outlasts both modules.
UiModuleScope::~UiModuleScope() {
  SharedUiModuleEnd();
  SharedModuleEnd();
}

QImage SavedGrab(QWidget& widget, const QString& name) {
  const QImage image = widget.grab().toImage();
  image.save(QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".png")));
  return image;
}

QColor PixelAt(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)).toRgb(); }

bool HasPixel(const QImage& image, const QColor& colour, int left, int top, int right, int bottom) {
  // Right and bottom are inclusive and clamped to the image: with a width of 100, right = 100
  // stops at 99.
  for (int y = std::max(0, top); y <= std::min(bottom, image.height() - 1); ++y)
    for (int x = std::max(0, left); x <= std::min(right, image.width() - 1); ++x)
      if (PixelAt(image, x, y) == colour.toRgb()) return true;
  return false;
}

bool ShowActive(QWidget& widget) {
  widget.show();
  widget.activateWindow();
  return QTest::qWaitForWindowActive(&widget);
}

}  // namespace kxtest
