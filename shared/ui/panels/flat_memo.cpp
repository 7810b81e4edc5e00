/*
 * Adds style colours, a spell-check key and plain text access to the rich-text editor. A key press
 * goes first to SpellKey, which may consume it, then to the base editor, and Escape is settled
 * last. WriteText sets the OnChange handler aside while the editor is filled, then reports the
 * change itself.
 */
#include "ui/panels/flat_memo.h"

#include <QKeyEvent>

#include "ui/buttons/flat_paint.h"
#include "ui/forms/form_helpers.h"
#include "ui/forms/ui_services.h"
#include "ui/spell/kx_spell_checker.h"

namespace {

constexpr int kFirstFunctionKey = 112;  // the key code of F1

// The key code of a function key; 0 for any other key.
int FunctionKeyCode(int key) { return key >= Qt::Key_F1 && key <= Qt::Key_F24 ? kFirstFunctionKey + (key - Qt::Key_F1) : 0; }

}  // namespace

TFlatMemo::TFlatMemo(QWidget* parent) : TKxRichTextEditor(parent) {
  SetFlatScrollBars(true);
  ApplyControlFontTo(*this);
}

void TFlatMemo::UpdateStyle() {
  if (!ignoreReadonlyColor_) {
    if (!(parentColor_ && isReadOnly())) SetColor(FlatStyleColour(StyleColor::MemoColorBackground));
    if (isReadOnly()) SetColor(FlatStyleColour(StyleColor::MemoColorReadOnly));
    SetBorderColor(FlatStyleColour(StyleColor::ButtonColorBorder));
  }
  ApplyControlFontTo(*this);
}

QColor TFlatMemo::Color() const { return palette().color(QPalette::Base); }

void TFlatMemo::SetColor(const QColor& color) {
  QPalette palette = this->palette();
  // Setting all three groups keeps the background the same when the window loses focus or the memo
  // is disabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Base, color);
  setPalette(palette);
}

void TFlatMemo::WriteText(const QString& text) {
  const QString before = Text();
  {
    // The editor's own change notifications are held back: one change is told afterwards.
    std::function<void()> held = std::move(OnChange);
    // A moved-from std::function may still hold something, so it is emptied explicitly.
    OnChange = nullptr;
    // The destructor puts the handler back even when SetText throws, and before the comparison
    // below calls it.
    struct Restore {
      std::function<void()>& target;
      std::function<void()>& held;
      ~Restore() { target = std::move(held); }
    } restore{OnChange, held};
    SetText(text);
  }
  if (text != before && OnChange) OnChange();
}

bool TFlatMemo::SpellKey(QKeyEvent& event) {
  // With F1 as 112, F7 gives 112 + 6 = 118; SpellCheckKey is compared in this numbering.
  const int code = FunctionKeyCode(event.key());
  if (!code) return false;
  TKxSpellChecker* checker = GetSpellChecker();
  if (code != checker->SpellCheckKey()) return false;
  // Accepted before the check runs, so the key stays consumed when the check fails.
  event.accept();
  const bool thesaurus = event.modifiers() & Qt::ShiftModifier;
  ShowingErrors([&] {
    if (thesaurus)
      checker->ShowThesaurus(this, isReadOnly());
    else
      checker->CheckControl(this, isReadOnly());
  });
  return true;
}

void TFlatMemo::keyPressEvent(QKeyEvent* event) {
  if (SpellKey(*event)) return;
  TKxRichTextEditor::keyPressEvent(event);
  // The base editor has already handled Escape; its accept or ignore is overwritten here.
  if (event->key() != Qt::Key_Escape) return;
  // A memo that keeps Escape ends it here; otherwise the window answers it as a dialog key.
  if (wantEscapes_)
    event->accept();
  else
    event->ignore();
}

void TFlatMemo::changeEvent(QEvent* event) {
  if (event->type() != QEvent::LayoutDirectionChange) {
    TKxRichTextEditor::changeEvent(event);
    return;
  }
  const QString text = Text();
  TKxRichTextEditor::changeEvent(event);
  SetText(text);
}
