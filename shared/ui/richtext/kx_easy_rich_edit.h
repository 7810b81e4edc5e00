// TKxEasyRichEdit: the converter between the HTML the server stores for rich-text fields and the
// RTF of the rich-text editor. A hidden object over a text document and a cursor, never shown;
// the editor makes one for each conversion and frees it afterwards.
//
// With StripKxUnsupportedTags the narrowing passes (narrowing.h) run after every import and the
// writers narrow what they export; without it the plain readers and writers run.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/clipboard/kx_byte_stream.h"

class TKxEasyRichEdit : public QObject {
 public:
  // Word wrap on. Owned by a rich-text editor: the editor's font, reading order and
  // StripKxUnsupportedTags; else black "Arial" 8, left to right, StripKxUnsupportedTags off.
  explicit TKxEasyRichEdit(QObject* owner = nullptr);

  // The settings an editor hands over when it makes a converter.
  void TakeEditorSettings(const QFont& font, Qt::LayoutDirection readingOrder, bool stripUnsupportedTags);

  // Loads a text: plain lines in plain-text mode or unless it starts with "<html>" (any case);
  // else prepared (CR LF removed, "<p>" -> "<br>", "<li><br>" -> "<li>", ignoring case) and
  // imported as HTML in place of the content. The modified flag ends cleared.
  void SetHtml(const QString& text);
  // Plain-text mode: the lines without trailing CR LF pairs. Else the content as HTML, "<p>" ->
  // "<br>" (any case), CR LF removed.
  QString GetHtml();
  // The stream from its start read as RTF in place of the content; the modified flag set. Nothing
  // when read-only or in plain-text mode.
  void LoadRtf(KxByteStream& stream);
  // The content written as RTF into the stream at its position.
  void SaveRtf(KxByteStream& stream);
  // The source read as RTF in place of the content (with StripKxUnsupportedTags an empty last
  // line deleted) and written as RTF into the target. Nothing when read-only or in plain mode.
  void ConvertRtf(KxByteStream& source, KxByteStream& target);
  // Imports HTML (or plain lines in plain mode) at position, -1 for the end of the text; the
  // current paragraph loses its bullet and indent first; after an import at -1 the caret is one
  // character before the end. The modified flag ends set.
  virtual void InsertHtml(const QString& text, int position);

  // Editable and not in plain mode with "Rich Text Format" on the clipboard: the selection is
  // replaced by the clipboard's rich text. Otherwise the clipboard's plain text is inserted
  // (nothing when read-only).
  void Paste();
  // The selection to the clipboard as plain text and as RTF.
  void Copy();
  // The window-text request: GetHtml cut to size - 1 units and terminated; the units copied.
  int GetTextBuffer(char16_t* buffer, int size);
  // After the normal handling of the key (Enter breaks the paragraph), Shift+Enter leaves the
  // current paragraph without bullet and left indent.
  void KeyDown(int key, Qt::KeyboardModifiers modifiers);

  QTextDocument& Document() { return document_; }
  QTextCursor& Cursor() { return cursor_; }

  bool PlainText() const { return plainText_; }
  void SetPlainText(bool on) { plainText_ = on; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  bool StripKxUnsupportedTags() const { return stripUnsupportedTags_; }
  void SetStripKxUnsupportedTags(bool on) { stripUnsupportedTags_ = on; }
  bool WordWrap() const { return wordWrap_; }
  bool WantTabs() const { return false; }
  const QFont& Font() const { return font_; }
  void SetFont(const QFont& font) { font_ = font; document_.setDefaultFont(font); }
  Qt::LayoutDirection ReadingOrder() const { return readingOrder_; }
  void SetReadingOrder(Qt::LayoutDirection order) { readingOrder_ = order; }
  // How search matches are shown: the palette's highlight colours.
  const QTextCharFormat& SearchMatchFormat() const { return searchMatch_; }
  bool Modified() const { return document_.isModified(); }

 private:
  void ReplaceWithRtf(KxByteStream& stream);
  void ImportHtmlAtCursor(const QString& html);
  // The content as plain lines (each line of the text one block).
  void SetLines(const QString& text);
  void InsertLines(const QString& text);

  QTextDocument document_;
  QTextCursor cursor_;
  QFont font_;
  Qt::LayoutDirection readingOrder_ = Qt::LeftToRight;
  QTextCharFormat searchMatch_;
  bool plainText_ = false;
  bool readOnly_ = false;
  bool stripUnsupportedTags_ = false;
  bool wordWrap_ = true;
  int loadingCount_ = 0;  // loading and copying in progress
  int savingCount_ = 0;
};
