// Help contexts of widgets: the integer property "HelpContext" (declared or dynamic), 0 when a
// widget has none.
#pragma once

class QWidget;

int HelpContextOf(const QWidget* widget);
// The first non-zero help context of `widget` and then its parents; 0 when none has one.
int FindHelpContext(const QWidget* widget);
