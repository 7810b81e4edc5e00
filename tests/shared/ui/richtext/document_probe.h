// What the rich-text tests read of a document: one character's format, the blocks' texts.
#pragma once

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// The format of the character at the 0-based position (the format a cursor after it reports).
inline QTextCharFormat CharFormatAt(QTextDocument& document, int position) {
  QTextCursor cursor(&document);
  cursor.setPosition(position + 1);
  return cursor.charFormat();
}

// The blocks' texts joined by "\n", line separators (U+2028) kept as they are.
inline QString BlockTexts(const QTextDocument& document) {
  QStringList texts;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) texts << block.text();
  return texts.join(u'\n');
}
