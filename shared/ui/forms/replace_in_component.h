// Title replacement (TKxReplaceTitleObject) in the texts a widget tree shows (the walk of
// text_walk.h, without combo items and tree headers). Only when the replacer has titles; any error
// on the way is swallowed.
#pragma once

class QObject;
class TKxReplaceTitleObject;

void ReplaceInComponent(QObject* component);  // with TitleReplacer()
void ReplaceInComponent(const TKxReplaceTitleObject& replacer, QObject* component);
