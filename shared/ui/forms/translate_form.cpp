/*
 * Gives the walk a converter that takes each QString through a standard UTF-16 string for
 * TranslateStr and back.
 */
#include "ui/forms/translate_form.h"

#include <QString>

#include "translate/translate.h"
#include "ui/forms/text_walk.h"

void TranslateForm(QObject* widget) {
  if (!widget) return;
  ReplaceTextsIn(
      *widget, [](const QString& text) { return QString::fromStdU16String(TranslateStr(text.toStdU16String())); }, true);
}
