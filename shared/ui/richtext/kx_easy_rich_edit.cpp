/*
 * Converts rich text between HTML, RTF and plain lines by way of one text document and one cursor.
 * Imports replace the document or insert at the cursor, and with the strip flag on a narrowing
 * pass then runs over the range that came in; exports hand a document to the HTML or RTF writer.
 * Plain-text mode bypasses the HTML reader and writer and refuses to load RTF. Positions follow
 * one rule throughout: the final paragraph mark is counted, so the end of the text is
 * characterCount() - 1.
 */
#include "ui/richtext/kx_easy_rich_edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <algorithm>
#include <string>

#include "kx/clipboard_format.h"
#include "text/html_text.h"
#include "ui/clipboard/clipboard_stream.h"
#include "ui/richtext/html_writer.h"
#include "ui/richtext/kx_rich_text_editor.h"
#include "ui/richtext/narrowing.h"
#include "ui/richtext/right_to_left_text.h"
#include "ui/richtext/rtf_reader.h"
#include "ui/richtext/rtf_writer.h"

namespace {

QString Replaced(const QString& text, std::u16string_view from, std::u16string_view to) {
  return QString::fromStdU16String(ReplaceAllText(text.toStdU16String(), from, to));
}

// The view starts at byte 0 whatever the stream's position, and owns nothing: the stream must
// outlive it unchanged.
std::string_view BytesFromStart(const KxByteStream& stream) {
  return std::string_view(reinterpret_cast<const char*>(stream.Bytes().data()), stream.Size());
}

// Counts a conversion in progress for as long as it lives.
class Nesting {
 public:
  // The destructor undoes the count on early returns and exceptions alike; a copy would subtract
  // once too often, hence no copying.
  explicit Nesting(int& count) : count_(count) { ++count_; }
  ~Nesting() { --count_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  int& count_;
};

UINT RichTextFormat() { return RegisterClipboardFormatW(u"Rich Text Format"); }

}  // namespace

TKxEasyRichEdit::TKxEasyRichEdit(QObject* owner) : QObject(owner), cursor_(&document_) {
  font_ = QFont(QStringLiteral("Arial"));
  font_.setPointSize(8);
  document_.setDefaultFont(font_);
  QTextOption option = document_.defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document_.setDefaultTextOption(option);
  const QPalette palette = QGuiApplication::palette();
  searchMatch_.setBackground(palette.color(QPalette::Highlight));
  searchMatch_.setForeground(palette.color(QPalette::HighlightedText));
  if (auto* editor = dynamic_cast<TKxCustomRichTextEditor*>(owner)) {
    TakeEditorSettings(editor->font(), editor->layoutDirection(), editor->StripKxUnsupportedTags());
  }
}

void TKxEasyRichEdit::TakeEditorSettings(const QFont& font, Qt::LayoutDirection readingOrder, bool strip) {
  SetFont(font);
  readingOrder_ = readingOrder;
  stripUnsupportedTags_ = strip;
}

void TKxEasyRichEdit::SetLines(const QString& text) {
  QString lines = text;
  // The pairs go first; otherwise the lone-CR step would turn each CR LF into two line breaks.
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.replace(u'\r', u'\n');
  document_.setPlainText(lines);
  cursor_ = QTextCursor(&document_);
}

void TKxEasyRichEdit::InsertLines(const QString& text) {
  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.replace(u'\r', u'\n');
  cursor_.insertText(lines);
}

void TKxEasyRichEdit::SetHtml(const QString& text) {
  Nesting loading(loadingCount_);
  if (plainText_ || !StartsWithText(u"<html>", text.toStdU16String())) {
    SetLines(text);
  } else {
    QString prepared = Replaced(text, u"\r\n", u"");
    // The order matters: a paragraph tag right after a list item tag first becomes a line break,
    // which the next step then removes.
    prepared = Replaced(prepared, u"<p>", u"<br>");
    prepared = Replaced(prepared, u"<li><br>", u"<li>");
    const bool readOnly = readOnly_;
    readOnly_ = false;
    document_.clear();
    document_.setDefaultFont(font_);
    cursor_ = QTextCursor(&document_);
    ImportHtmlAtCursor(prepared);
    readOnly_ = readOnly;
  }
  // Comes last because the import itself marks the document as modified.
  document_.setModified(false);
}

void TKxEasyRichEdit::ImportHtmlAtCursor(const QString& html) {
  // Marks where the import begins, so that narrowing covers the new text only; insertFragment
  // leaves the cursor behind what it inserted.
  const int start = cursor_.position();
  cursor_.insertFragment(QTextDocumentFragment::fromHtml(html, &document_));
  if (stripUnsupportedTags_) NarrowHtmlImport(document_, {start, cursor_.position()}, font_, RightToLeftText);
}

QString TKxEasyRichEdit::GetHtml() {
  if (plainText_) {
    // Trailing empty lines are dropped: "a", "b" and two empty lines give just "a" and "b" with
    // one CR LF between them.
    QString lines = document_.toPlainText();
    lines.replace(u'\n', QLatin1String("\r\n"));
    lines += QLatin1String("\r\n");
    while (lines.endsWith(QLatin1String("\r\n"))) lines.chop(2);
    return lines;
  }
  Nesting saving(savingCount_);
  // The writer reads the document only: the selection stays as it is.
  QString html = WriteHtml(document_, stripUnsupportedTags_);
  // A paragraph tag typed as text was escaped by the writer, so this meets only the writer's own.
  // Paragraphs "a" and "b" come out on one line with a break tag between them.
  html = Replaced(html, u"<p>", u"<br>");
  return html.remove(QLatin1String("\r\n"));
}

void TKxEasyRichEdit::ReplaceWithRtf(KxByteStream& stream) {
  stream.SetPosition(0);
  document_.clear();
  document_.setDefaultFont(font_);
  cursor_ = QTextCursor(&document_);
  ReadRtf(BytesFromStart(stream), cursor_);
  // The reader works on the bytes, so the position is moved to the end by hand, as after an
  // ordinary read.
  stream.SetPosition(stream.Size());
  // With "abc" in the document characterCount() is 4, giving the range 0 to 3.
  if (stripUnsupportedTags_) NarrowRtfImport(document_, {0, document_.characterCount() - 1}, font_, RightToLeftText);
}

void TKxEasyRichEdit::LoadRtf(KxByteStream& stream) {
  if (readOnly_ || plainText_) return;
  Nesting loading(loadingCount_);
  ReplaceWithRtf(stream);
  document_.setModified(true);
}

void TKxEasyRichEdit::SaveRtf(KxByteStream& stream) {
  Nesting saving(savingCount_);
  RtfWriteOptions options;
  options.defaultFont = font_;
  options.narrow = stripUnsupportedTags_;
  options.rightToLeft = RightToLeftText;
  const std::string rtf = WriteRtf(document_, options);
  stream.Write(rtf.data(), rtf.size());
}

void TKxEasyRichEdit::ConvertRtf(KxByteStream& source, KxByteStream& target) {
  if (readOnly_ || plainText_) return;
  {
    Nesting loading(loadingCount_);
    ReplaceWithRtf(source);
  }
  // A block's length includes its mark, so 1 means an empty line; a document of a single block
  // keeps it.
  if (stripUnsupportedTags_ && document_.blockCount() > 1 && document_.lastBlock().length() <= 1) {
    QTextCursor last(&document_);
    last.movePosition(QTextCursor::End);
    last.deletePreviousChar();  // the paragraph mark before the empty last line
  }
  SaveRtf(target);
}

void TKxEasyRichEdit::InsertHtml(const QString& text, int position) {
  const int end = document_.characterCount() - 1;
  // In "abc" the end is 3: positions -1 and 50 both go there, while -5 goes to 0.
  cursor_.setPosition(position == -1 ? std::max(0, end) : std::clamp(position, 0, end));
  if (plainText_) {
    InsertLines(text);
    cursor_.clearSelection();
  } else {
    const QString html = StartsWithText(u"<html>", text.toStdU16String()) ? text : QStringLiteral("<HTML>") + text + QStringLiteral("</HTML>");
    RemoveBulletAndIndent(cursor_);
    const bool readOnly = readOnly_;
    readOnly_ = false;
    ImportHtmlAtCursor(html);
    readOnly_ = readOnly;
    // With "abc" the count is 4 and the caret goes to 2; an empty document would give -1, which
    // becomes 0.
    if (position == -1) cursor_.setPosition(std::max(0, document_.characterCount() - 2));
  }
  document_.setModified(true);
}

void TKxEasyRichEdit::Paste() {
  if (readOnly_) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!plainText_ && data != nullptr && data->hasFormat(QStringLiteral("text/rtf"))) {
    Nesting loading(loadingCount_);
    KxByteStream rtf;
    DWORD size = 0;
    // A failed read leaves before the selection is touched.
    if (ReadClipboardToStream(RichTextFormat(), rtf, size) != 0) return;
    // Removed before start is read, since the cursor's position may be at the far end of the
    // selection.
    cursor_.removeSelectedText();
    const int start = cursor_.position();
    ReadRtf(BytesFromStart(rtf), cursor_);
    if (stripUnsupportedTags_) NarrowRtfImport(document_, {start, cursor_.position()}, font_, RightToLeftText);
    document_.setModified(true);
    return;
  }
  if (data != nullptr && data->hasText()) InsertLines(data->text());
}

void TKxEasyRichEdit::Copy() {
  Nesting copying(loadingCount_);
  QTextDocument selection;
  // The writer takes a whole document, so the selection is copied into one of its own.
  QTextCursor(&selection).insertFragment(cursor_.selection());
  RtfWriteOptions options;
  options.defaultFont = font_;
  auto* data = new QMimeData;
  data->setText(cursor_.selection().toPlainText());
  data->setData(QStringLiteral("text/rtf"), QByteArray::fromStdString(WriteRtf(selection, options)));
  QGuiApplication::clipboard()->setMimeData(data);
}

int TKxEasyRichEdit::GetTextBuffer(char16_t* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const QString html = GetHtml();
  // One unit is kept for the terminator: with size 5 and 30 units of HTML, 4 are copied and
  // buffer[4] is 0.
  const int length = static_cast<int>(std::min<qsizetype>(html.size(), size - 1));
  std::copy_n(reinterpret_cast<const char16_t*>(html.utf16()), length, buffer);
  buffer[length] = 0;
  return length;
}

void TKxEasyRichEdit::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  if (readOnly_) return;
  // The new paragraph takes over the old one's block format, and the cursor moves into it, so
  // Shift+Enter clears bullet and indent on the new one only.
  cursor_.insertBlock();
  if (modifiers & Qt::ShiftModifier) RemoveBulletAndIndent(cursor_);
}
