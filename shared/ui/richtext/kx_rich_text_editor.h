// TKxCustomRichTextEditor: the edit control of the shared forms' rich-text fields, a QTextEdit
// whose Text speaks the normalised HTML the server stores (reading converts the content through
// RTF to HTML, writing converts the HTML back). It draws a flat one-pixel border, offers flat
// scroll bars, cleans up pasted rich text to the suite's subset at 8 points, follows the reading
// order of right-to-left languages, and shows the formatting toolbar (toolbar_slot.h) while it has
// the focus. TKxRichTextEditor is its published form.
#pragma once

#include <QColor>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "ui/richtext/toolbar_slot.h"

class TKxCustomRichTextEditor : public QTextEdit {
 public:
  explicit TKxCustomRichTextEditor(QWidget* parent = nullptr);
  ~TKxCustomRichTextEditor() override;

  // The HTML of the content (plain mode: the plain text). Writing an empty value or in plain mode
  // sets the plain text without conversion. The modified flag ends cleared after a write.
  QString Text();
  void SetText(const QString& value);

  QColor BorderColor() const { return borderColor_; }
  void SetBorderColor(const QColor& color);
  bool FlatScrollBars() const { return flatScrollBars_; }
  void SetFlatScrollBars(bool on);
  bool StripKxUnsupportedTags() const { return stripUnsupportedTags_; }
  void SetStripKxUnsupportedTags(bool on) { stripUnsupportedTags_ = on; }
  // Plain-text mode: the content is plain text, Text is not converted, pastes take text only.
  bool PlainText() const { return plainText_; }
  void SetPlainText(bool on) { plainText_ = on; }
  bool WantTabs() const { return !tabChangesFocus(); }
  void SetWantTabs(bool on) { setTabChangesFocus(!on); }
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool on) { wantReturns_ = on; }
  // Off (the start): the vertical bar is kept up by the fitting line count (shown while the lines
  // that fit are not more than the text's lines, else hidden). On: the bars show only as needed.
  bool HideScrollBars() const { return hideScrollBars_; }
  void SetHideScrollBars(bool on);
  // The most characters typing and pasting may bring the text to; 0 for no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length) { maxLength_ = length < 0 ? 0 : length; }
  bool Modified() const;
  void SetModified(bool modified);

  // The pastes: rich text cleaned to the subset, or its plain text only.
  void PasteRich();
  void PastePlain();
  void Undo() { undo(); }

  // The number of text lines that fit in the formatting rectangle.
  double FittingLineCount() const { return fittingLines_; }

  // The remembered toolbar position (starts 4, right) and shown flag (starts true).
  int ToolbarPosition() const { return toolbarPosition_; }
  bool ToolbarShown() const { return toolbarShown_; }
  IRichEditToolbar* Toolbar() const { return toolbar_.get(); }

  // Events: the text changed, the selection changed, a link was clicked (its target).
  std::function<void()> OnChange;
  std::function<void()> OnSelectionChange;
  std::function<void(const QString&)> OnURLClick;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void ApplyEastAsianRule();
  void TextChanged();
  void ApplyReadingOrder();
  void SetFormattingRectangle();
  void UpdateVerticalBar();
  void ApplyFlatScrollBars();
  void PaintFrame();
  void PasteCleanRichText();
  // The control's own paste: the clipboard's rich text at the caret, or its plain text.
  void OwnPaste();
  void InsertPlain(const QString& text);

  QColor borderColor_;
  bool flatScrollBars_ = false;
  bool stripUnsupportedTags_ = true;
  bool plainText_ = false;
  bool wantReturns_ = true;
  bool hideScrollBars_ = false;
  int maxLength_ = 0;
  bool loading_ = false;
  bool plainPaste_ = false;
  double fittingLines_ = 0;
  int toolbarPosition_ = 4;
  bool toolbarShown_ = true;
  std::unique_ptr<IRichEditToolbar> toolbar_;
};

class TKxRichTextEditor : public TKxCustomRichTextEditor {
 public:
  using TKxCustomRichTextEditor::TKxCustomRichTextEditor;
};
