// Translation of a form's texts: every text of the widget tree (the walk of text_walk.h with
// combo items and tree headers: captions, hints, window titles, group titles, items of combo
// boxes, lists and trees in every column, table and tree headers) goes through TranslateStr.
// Nothing for a null widget.
#pragma once

class QObject;

void TranslateForm(QObject* widget);
