/*
 * Turns a colour word into a QColor: a word without the top bit is unpacked byte by byte, and one
 * with it is looked up in a small table and read from the application palette at call time.
 */
#include "ui/style/color_word.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace {

struct SystemColor {
  TColor color;
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

constexpr SystemColor kSystemColors[] = {
    {clActiveCaption, QPalette::Active, QPalette::Highlight},
    {clInactiveCaption, QPalette::Inactive, QPalette::Highlight},
    {clBtnFace, QPalette::Active, QPalette::Button},
    {clBtnShadow, QPalette::Active, QPalette::Dark},
    {clBtnText, QPalette::Active, QPalette::ButtonText},
};

}  // namespace

QColor ColorWordToQColor(TColor color) {
  // 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF; bits 24 to 30 are ignored.
  if ((color & kSystemColor) == 0) return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
  for (const SystemColor& system : kSystemColors)
    if (system.color == color) return QGuiApplication::palette().color(system.group, system.role);
  return QColor();
}
