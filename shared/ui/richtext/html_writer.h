// The HTML writer of the rich-text converter: a QTextDocument's paragraphs and runs as the HTML the
// server stores. The document starts "<html><body>" (no head); every paragraph is its runs followed
// by "<p>" and CR LF, the last one by CR LF alone; a line separator is "<br>"; list paragraphs are
// "<li>" items of "<ol>" or "<ul>" elements, and every list still open at the end is closed, the
// last opened first, before "</body></html>".
//
// Narrowed (the suite's subset): paragraphs left-aligned, runs only with colour (<font color>),
// <b>, <i>, <u>, <s>; no face, size, background, link target or image. Not narrowed, paragraphs keep
// their alignment (a "div" with "align"), runs their face and size (<font face size>), background,
// link (<a href>) and images (<img src>).
#pragma once

#include <QString>

class QTextDocument;

QString WriteHtml(const QTextDocument& document, bool narrow);
