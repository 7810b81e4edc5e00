// TFlatMemo: the rich-text editor of the shared forms in the memo colours of the global style.
//   - UpdateStyle: unless IgnoreReadonlyColor, the background MemoColorBackground (kept when the
//     memo takes its parent's colour and is read-only), MemoColorReadOnly while read-only, and the
//     border ButtonColorBorder; always the style font.
//   - F7 (the spell checker's key) checks the memo's spelling, Shift+F7 opens the thesaurus on it,
//     each with the memo's read-only state; the key goes no further. A failure (no dictionary, no
//     thesaurus) is shown as an error (GetUiServices).
//   - Escape: with WantEscapes the memo keeps it; otherwise it goes on to the window as a dialog
//     key (so a dialog's Cancel button answers it).
//   - A change of reading order keeps the text: it is read before and written back after.
//   - ITextAccess: the Text; writing a different text fires OnChange once, the same text none.
#pragma once

#include <QString>

#include "kx/guid.h"
#include "ui/richtext/kx_rich_text_editor.h"
#include "ui/style/flat_control.h"

// {A34A9151-710A-11D4-92AA-00105A73D954}
inline constexpr IID IID_ITextAccess = {0xA34A9151, 0x710A, 0x11D4, {0x92, 0xAA, 0x00, 0x10, 0x5A, 0x73, 0xD9, 0x54}};

// A control whose text others read and write (found by dynamic_cast).
class ITextAccess {
 public:
  virtual QString ReadText() = 0;
  virtual void WriteText(const QString& text) = 0;

 protected:
  ~ITextAccess() = default;
};

class TFlatMemo : public TKxRichTextEditor, public IFlatControl, public ITextAccess {
 public:
  explicit TFlatMemo(QWidget* parent = nullptr);

  void UpdateStyle() override;

  QString ReadText() override { return Text(); }
  void WriteText(const QString& text) override;

  bool WantEscapes() const { return wantEscapes_; }
  void SetWantEscapes(bool value) { wantEscapes_ = value; }
  bool IgnoreReadonlyColor() const { return ignoreReadonlyColor_; }
  void SetIgnoreReadonlyColor(bool value) { ignoreReadonlyColor_ = value; }
  // Whether the memo takes its parent's colour (then a read-only memo keeps its colour).
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value) { parentColor_ = value; }

  QColor Color() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void SetColor(const QColor& color);
  bool SpellKey(QKeyEvent& event);

  bool wantEscapes_ = false;
  bool ignoreReadonlyColor_ = false;
  bool parentColor_ = false;
};
