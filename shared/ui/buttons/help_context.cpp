/*
 * Reads a widget's help context and climbs its parents for the first usable one; a missing,
 * non-numeric or zero value passes the search upwards.
 */
#include "ui/buttons/help_context.h"

#include <QVariant>
#include <QWidget>

int HelpContextOf(const QWidget* widget) {
  if (!widget) return 0;
  bool ok = false;
  const int context = widget->property("HelpContext").toInt(&ok);
  return ok ? context : 0;
}

int FindHelpContext(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget())
    if (const int context = HelpContextOf(widget)) return context;
  return 0;
}
