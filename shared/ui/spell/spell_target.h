// The text of a control the spell checker and the thesaurus work on: QTextEdit, QPlainTextEdit
// or QLineEdit. Positions count UTF-16 units of the whole text.
#pragma once

#include <QString>
#include <memory>

class QWidget;

class KxSpellTarget {
 public:
  virtual ~KxSpellTarget() = default;
  virtual QString Text() const = 0;
  virtual void Select(int start, int length) = 0;
  virtual void Replace(int start, int length, const QString& text) = 0;
  // The selection, or the word at the cursor when nothing is selected (start and length out).
  virtual QString SelectionOrWord(int& start, int& length) const = 0;
};

// Null for a control whose text cannot be checked.
std::unique_ptr<KxSpellTarget> MakeSpellTarget(QWidget* control);
