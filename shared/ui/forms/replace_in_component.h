// Title replacement (TKxReplaceTitleObject) in the texts a widget tree shows. Only when the
// replacer has titles; any error on the way is swallowed.
//   1. the string properties "toolTip", "windowTitle", "text" and "title" of the object, when it
//      has them;
//   2. then a widget painting texts of its own (IOwnTexts): those texts, without descending;
//      or a table widget: its horizontal and vertical header items;
//   3. or a tree widget: every item's text in every column;
//   4. or a list widget: every item's text (3 and 4 with sorting and updates off meanwhile);
//   5. or else every child of the object, in order, the same way.
#pragma once

class QObject;
class TKxReplaceTitleObject;

void ReplaceInComponent(QObject* component);  // with TitleReplacer()
void ReplaceInComponent(const TKxReplaceTitleObject& replacer, QObject* component);
