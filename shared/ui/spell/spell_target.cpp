/*
 * Gives the checker and the thesaurus one way to read, select and replace text in three kinds of
 * edit control. MakeSpellTarget picks the class: the two document editors share a template working
 * through text cursors, while the line edit works on its whole string. A target only refers to its
 * control, so the control must outlive it.
 */
#include "ui/spell/spell_target.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace {

bool IsWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('\''); }

// The word around `position` of `text` (empty when there is none).
void WordAround(const QString& text, int position, int& start, int& length) {
  // Walks outwards both ways from the cursor: in "don't stop" position 2 gives start 0 and length
  // 5. A cursor right behind a word still finds it, and one between two spaces gives length 0.
  start = std::clamp(position, 0, int(text.size()));
  int end = start;
  while (start > 0 && IsWordCharacter(text[start - 1])) --start;
  while (end < text.size() && IsWordCharacter(text[end])) ++end;
  length = end - start;
}

// A QTextEdit or QPlainTextEdit: both hold a document edited through text cursors.
template <typename Edit>
class DocumentTarget : public KxSpellTarget {
 public:
  explicit DocumentTarget(Edit& edit) : edit_(edit) {}

  QString Text() const override { return edit_.document()->toPlainText(); }

  void Select(int start, int length) override {
    QTextCursor cursor(edit_.document());
    cursor.setPosition(start);
    // KeepAnchor leaves the anchor at start, which makes the move a selection.
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    edit_.setTextCursor(cursor);
  }

  void Replace(int start, int length, const QString& text) override {
    Select(start, length);
    QTextCursor cursor = edit_.textCursor();
    // Inserting replaces the selection just made. The cursor is a copy, so it is handed back to
    // the control afterwards.
    cursor.insertText(text);
    edit_.setTextCursor(cursor);
  }

  QString SelectionOrWord(int& start, int& length) const override {
    const QTextCursor cursor = edit_.textCursor();
    if (cursor.hasSelection()) {
      start = cursor.selectionStart();
      length = cursor.selectionEnd() - start;
    } else {
      WordAround(Text(), cursor.position(), start, length);
    }
    return Text().mid(start, length);
  }

 private:
  Edit& edit_;
};

class LineTarget : public KxSpellTarget {
 public:
  explicit LineTarget(QLineEdit& edit) : edit_(edit) {}

  QString Text() const override { return edit_.text(); }
  void Select(int start, int length) override { edit_.setSelection(start, length); }

  void Replace(int start, int length, const QString& text) override {
    QString changed = edit_.text();
    changed.replace(start, length, text);
    edit_.setText(changed);
    // setText() drops the selection, so the new text is selected again.
    edit_.setSelection(start, int(text.size()));
  }

  QString SelectionOrWord(int& start, int& length) const override {
    if (edit_.hasSelectedText()) {
      start = edit_.selectionStart();
      length = int(edit_.selectedText().size());
    } else {
      WordAround(Text(), edit_.cursorPosition(), start, length);
    }
    return Text().mid(start, length);
  }

 private:
  QLineEdit& edit_;
};

}  // namespace

// qobject_cast also accepts derived classes and gives null for a null control, which therefore
// ends in the null result.
std::unique_ptr<KxSpellTarget> MakeSpellTarget(QWidget* control) {
  if (auto* edit = qobject_cast<QTextEdit*>(control)) return std::make_unique<DocumentTarget<QTextEdit>>(*edit);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
    return std::make_unique<DocumentTarget<QPlainTextEdit>>(*plain);
  if (auto* line = qobject_cast<QLineEdit*>(control)) return std::make_unique<LineTarget>(*line);
  return nullptr;
}
