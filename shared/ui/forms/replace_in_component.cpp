/*
 * Runs the title replacer over a widget tree through ReplaceTextsIn, converting each text to
 * UTF-16 and back. An exception ends the walk, and texts replaced before it keep their new value.
 */
#include "ui/forms/replace_in_component.h"

#include <QString>

#include "translate/replace_title.h"
#include "ui/forms/text_walk.h"

void ReplaceInComponent(QObject* component) { ReplaceInComponent(TitleReplacer(), component); }

void ReplaceInComponent(const TKxReplaceTitleObject& replacer, QObject* component) {
  if (!component || replacer.Empty()) return;
  try {
    ReplaceTextsIn(
        *component, [&](const QString& text) { return QString::fromStdU16String(replacer.Replace(text.toStdU16String())); },
        false);
  } catch (...) {
    // A text that cannot be replaced stays as it is.
  }
}
