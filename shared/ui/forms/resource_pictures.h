// The pictures of the shared resource modules, drawn by code: the close cross of title bars and
// the four message-box icons.
#pragma once

#include <QColor>
#include <QPixmap>

// A cross of two 2-pixel diagonals in `colour` on a transparent square of `size`.
QPixmap DrawCloseCross(int size, const QColor& colour);

enum class MessageIcon { Error, Warning, Information, Confirmation };
// The icon on a transparent square of `size`: a red disc with a white cross (error), a yellow
// triangle with a black "!" (warning), a blue disc with a white "i" (information) or "?"
// (confirmation).
QPixmap DrawMessageIcon(MessageIcon icon, int size);
