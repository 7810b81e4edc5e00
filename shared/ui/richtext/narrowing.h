// The narrowing passes of the rich-text converter: what survives of imported HTML or RTF in the
// suite's rich-text subset. Each runs over a range of a document (positions as a QTextCursor
// counts them), on every run and every paragraph that the range touches.
#pragma once

#include <QFont>

class QTextCursor;
class QTextDocument;

struct NarrowRange {
  int start = 0;
  int end = 0;
};

// Imported HTML: every run in the default font's family and size, without background colour, at
// the normal position, black as the automatic colour (links stay); every paragraph aligned right
// under rightToLeft, else left.
void NarrowHtmlImport(QTextDocument& document, NarrowRange range, const QFont& defaultFont, bool rightToLeft);

// Imported RTF: every run in the default font's family and size, without background colour,
// strike-out or link, at the normal position (colour, bold, italic and underline stay); every
// paragraph without indents and bullet, aligned right under rightToLeft, else left.
void NarrowRtfImport(QTextDocument& document, NarrowRange range, const QFont& defaultFont, bool rightToLeft);

// The cursor's paragraph without bullet or numbering and without left and first-line indent (what
// Shift+Enter and an HTML insertion leave of it).
void RemoveBulletAndIndent(const QTextCursor& cursor);
