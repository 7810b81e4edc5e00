/*
 * Paints small pictures onto transparent pixmaps with QPainter. Shapes and pen widths of the
 * message icons scale with the requested size, while the close cross keeps a pen of 2 pixels.
 */
#include "ui/forms/resource_pictures.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>

namespace {

QPixmap Transparent(int size) {
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  return picture;
}

void DrawSign(QPainter& painter, const QRectF& box, const QString& sign, const QColor& colour) {
  QFont font(QStringLiteral("Arial"));
  font.setBold(true);
  // Follows the height of the box, not the picture: at size 32 the box is 30 high and the sign 21
  // pixels.
  font.setPixelSize(int(box.height() * 0.7));
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(box, Qt::AlignCenter, sign);
}

}  // namespace

QPixmap DrawCloseCross(int size, const QColor& colour) {
  QPixmap picture = Transparent(size);
  QPainter painter(&picture);
  painter.setPen(QPen(colour, 2));
  painter.drawLine(QPointF(1, 1), QPointF(size - 1, size - 1));
  painter.drawLine(QPointF(size - 1, 1), QPointF(1, size - 1));
  return picture;
}

QPixmap DrawMessageIcon(MessageIcon icon, int size) {
  QPixmap picture = Transparent(size);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // One pixel is left free on each side, so that the smoothed edge of the disc is not cut off.
  const QRectF box(1, 1, size - 2, size - 2);
  // Keeps the filled shapes without an outline; the cross and the signs set their own pen
  // afterwards.
  painter.setPen(Qt::NoPen);
  switch (icon) {
    case MessageIcon::Error: {
      painter.setBrush(QColor(214, 58, 58));
      painter.drawEllipse(box);
      // At size 32 the cross runs from 9.6 to 22.4 with a pen 3.2 wide.
      const qreal inset = size * 0.3;
      painter.setPen(QPen(Qt::white, size / 10.0));
      painter.drawLine(QPointF(inset, inset), QPointF(size - inset, size - inset));
      painter.drawLine(QPointF(size - inset, inset), QPointF(inset, size - inset));
      break;
    }
    case MessageIcon::Warning: {
      painter.setBrush(QColor(240, 196, 40));
      painter.drawPolygon(QPolygonF({QPointF(size / 2.0, 1), QPointF(size - 1, size - 2), QPointF(1, size - 2)}));
      // Lowering the top of the box by a fifth of the size moves the sign down into the broad part
      // of the triangle and makes it smaller: at size 32 the box is 23.6 high and the sign 16
      // pixels.
      DrawSign(painter, box.adjusted(0, size * 0.2, 0, 0), QStringLiteral("!"), Qt::black);
      break;
    }
    case MessageIcon::Information:
    case MessageIcon::Confirmation:
      painter.setBrush(QColor(40, 100, 200));
      painter.drawEllipse(box);
      DrawSign(painter, box, icon == MessageIcon::Information ? QStringLiteral("i") : QStringLiteral("?"), Qt::white);
      break;
  }
  return picture;
}
