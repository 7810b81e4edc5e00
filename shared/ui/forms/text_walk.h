// The walk over the texts a widget tree shows, shared by the title replacement and the form
// translation: each text goes through `replace` and is written back when it changed.
//   1. the string properties "toolTip", "windowTitle", "text" and "title" of the object, when it
//      has them;
//   2. then a widget painting texts of its own (IOwnTexts): those texts, without descending;
//      or a table widget: its horizontal and vertical header items;
//   3. or a tree widget: every item's text in every column (and, with `itemsAndHeaders`, the
//      header's texts);
//   4. or a list widget: every item's text (3 and 4 with sorting and updates off meanwhile);
//   5. or, with `itemsAndHeaders`, a combo box: every item's text;
//   6. or else every child of the object, in order, the same way.
#pragma once

#include "ui/forms/own_texts.h"

class QObject;

void ReplaceTextsIn(QObject& object, const IOwnTexts::Replacer& replace, bool itemsAndHeaders);
