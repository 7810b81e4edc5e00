/*
 * Runs a rich-text edit field whose content goes in and out as HTML but passes through RTF both
 * ways. Pastes arrive in insertFromMimeData: rich clipboard text takes a detour through
 * PasteCleanRichText, which rewrites the clipboard for a moment and pastes from it, while drops
 * and plain text end in InsertPlain. Layout rests on two shared values, the thread's
 * RightToLeftText and fittingLines_; SetFormattingRectangle computes the latter and has to run
 * before UpdateVerticalBar compares it with the text. The formatting toolbar is made when focus
 * comes in and dropped when it leaves for anything but a popup.
 */
#include "ui/richtext/kx_rich_text_editor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <exception>
#include <string>

#include "kx/clipboard_format.h"
#include "text/html_text.h"
#include "translate/language_settings.h"
#include "ui/clipboard/clipboard_stream.h"
#include "ui/richtext/kx_easy_rich_edit.h"
#include "ui/richtext/narrowing.h"
#include "ui/richtext/right_to_left_text.h"
#include "ui/richtext/rtf_reader.h"
#include "ui/richtext/rtf_writer.h"
#include "ui/style/color_word.h"
#include "ui/style/kx_style_object.h"

namespace {

UINT RichTextFormat() { return RegisterClipboardFormatW(u"Rich Text Format"); }

// A view, not a copy: it holds only while the stream lives and its bytes are left unchanged.
std::string_view Bytes(const KxByteStream& stream) {
  return std::string_view(reinterpret_cast<const char*>(stream.Bytes().data()), stream.Size());
}

void WriteText(KxByteStream& stream, const std::string& text) { stream.Write(text.data(), text.size()); }

bool AnyEastAsianLanguage() {
  return IsJapaneseLocale() || IsJapaneseLanguage() || IsKoreanLanguage() || IsChineseSimplifiedLanguage() ||
         IsChineseTraditionalLanguage();
}

const char kFlatScrollBarSheet[] =
    "QScrollBar { border: none; background: palette(window); }"
    "QScrollBar::handle { background: palette(mid); border: none; }"
    "QScrollBar::add-line, QScrollBar::sub-line { border: none; background: palette(button); }";

}  // namespace

TKxCustomRichTextEditor::TKxCustomRichTextEditor(QWidget* parent) : QTextEdit(parent) {
  const TKxStyleObject* style = GlobalStyleObject();
  borderColor_ = style != nullptr ? ColorWordToQColor(style->FrameColorBorder()) : QColor(230, 230, 230);
  setFrameStyle(QFrame::NoFrame);
  setContentsMargins(1, 1, 1, 1);  // the flat border's ring
  setLineWrapMode(QTextEdit::WidgetWidth);
  setTabChangesFocus(true);
  setAcceptRichText(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Has to follow the wrap and scroll-bar settings above, because it overrides them for East Asian
  // languages.
  ApplyEastAsianRule();
  QFont controlFont = font();
  ApplyControlFont(controlFont, this);
  setFont(controlFont);
  document()->setDefaultFont(controlFont);
  connect(this, &QTextEdit::textChanged, this, [this] { TextChanged(); });
  connect(this, &QTextEdit::selectionChanged, this, [this] {
    if (OnSelectionChange) OnSelectionChange();
  });
  SetFormattingRectangle();
  ApplyFlatScrollBars();
}

TKxCustomRichTextEditor::~TKxCustomRichTextEditor() = default;

void TKxCustomRichTextEditor::ApplyEastAsianRule() {
  if (!AnyEastAsianLanguage()) return;
  setLineWrapMode(QTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

bool TKxCustomRichTextEditor::Modified() const { return document()->isModified(); }

void TKxCustomRichTextEditor::SetModified(bool modified) { document()->setModified(modified); }

QString TKxCustomRichTextEditor::Text() {
  if (plainText_) return toPlainText();
  // The document goes out as RTF, the converter loads that and hands back HTML, which is then
  // normalised. The editor's own document is only read.
  TKxEasyRichEdit converter(this);
  KxByteStream own;
  RtfWriteOptions options;
  options.defaultFont = font();
  WriteText(own, WriteRtf(*document(), options));
  converter.LoadRtf(own);
  return QString::fromStdU16String(NormalizeHtmlBody(converter.GetHtml().toStdU16String()));
}

void TKxCustomRichTextEditor::SetText(const QString& value) {
  if (plainText_ || value.isEmpty()) {
    setPlainText(value);
  } else {
    // While this is set, TextChanged clears the modified flag again at each change, so an OnChange
    // handler that runs during the load does not see the text as edited by the user.
    loading_ = true;
    try {
      TKxEasyRichEdit converter(this);
      converter.SetHtml(value);
      // The conversion to RTF is finished before clear() runs, so a value that fails to convert
      // leaves the old content in place.
      KxByteStream rtf;
      converter.SaveRtf(rtf);
      clear();
      QTextCursor cursor(document());
      ReadRtf(Bytes(rtf), cursor);
    } catch (...) {
      // Without this reset a failed load would leave loading_ set, and later typing would keep
      // losing its modified mark. The exception still goes on to the caller.
      loading_ = false;
      document()->setModified(false);
      throw;
    }
    loading_ = false;
  }
  document()->setModified(false);
}

// Clearing the flag comes before OnChange so that the handler reads the settled state; the bar
// follows last, because the line count may have changed.
void TKxCustomRichTextEditor::TextChanged() {
  if (loading_) document()->setModified(false);
  if (OnChange) OnChange();
  UpdateVerticalBar();
}

void TKxCustomRichTextEditor::SetBorderColor(const QColor& color) {
  borderColor_ = color;
  update();
}

void TKxCustomRichTextEditor::SetFlatScrollBars(bool on) {
  flatScrollBars_ = on;
  ApplyFlatScrollBars();
}

void TKxCustomRichTextEditor::SetHideScrollBars(bool on) {
  hideScrollBars_ = on;
  UpdateVerticalBar();
}

void TKxCustomRichTextEditor::ApplyFlatScrollBars() {
  // The flat sheet is used only from left to right. In any other order, or when switched off, an
  // empty sheet gives the bars back their normal look.
  const bool flat = flatScrollBars_ && layoutDirection() == Qt::LeftToRight;
  const QString sheet = flat ? QString::fromLatin1(kFlatScrollBarSheet) : QString();
  verticalScrollBar()->setStyleSheet(sheet);
  horizontalScrollBar()->setStyleSheet(sheet);
}

// Sets the margins around the viewport and works out how many text lines fit into what is left.
// Depends on RightToLeftText, the font and the current size, so it runs again when the reading
// order or the size changes.
void TKxCustomRichTextEditor::SetFormattingRectangle() {
  const int inset = 1;  // no three-dimensional look
  int left = inset;
  int right = inset;
  if (RightToLeftText) {
    // Two thirds of a scroll bar's width move from the right margin to the left. With a bar 17
    // wide the shift is 34 / 3 = 11, so left becomes 12 and right becomes max(0, 1 - 11) = 0.
    const int shift = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) * 2 / 3;
    left += shift;
    right = std::max(0, right - shift);
  } else {
    right += 1;
  }
  setViewportMargins(left, inset, right, inset);
  ensureCursorVisible();
  const double lineHeight = QFontMetricsF(font()).boundingRect(QStringLiteral("X")).height();
  // Read after setViewportMargins, so the height already excludes the insets. The zero check keeps
  // a font without height from causing a division by zero.
  fittingLines_ = lineHeight > 0 ? viewport()->height() / lineHeight : 0;
}

void TKxCustomRichTextEditor::UpdateVerticalBar() {
  // Bars shown only as needed are Qt's own upkeep.
  if (hideScrollBars_) {
    if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded) setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return;
  }
  // The fraction is cut off before comparing: with 7.8 fitting lines, 7 lines of text show the bar
  // and 6 hide it.
  const bool shown = static_cast<int>(fittingLines_) <= document()->lineCount();
  const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  // This runs from painting, scrolling, resizing and text changes, so the policy is set only when
  // it differs; setting it lays the scroll area out again.
  if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void TKxCustomRichTextEditor::ApplyReadingOrder() {
  // Set first, since SetFormattingRectangle below and PaintFrame later read it. The flag belongs
  // to the thread, so editors on one thread share it and the last change of order counts.
  RightToLeftText = layoutDirection() != Qt::LeftToRight;
  // AlignAbsolute keeps Qt from swapping left and right in paragraphs that run right to left.
  const Qt::Alignment alignment = (RightToLeftText ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(alignment);
  document()->setDefaultTextOption(option);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  QTextBlockFormat format;
  format.setAlignment(alignment);
  // Realigning the paragraphs marks the document as modified, though the user edited nothing, so
  // the flag is saved and put back.
  const bool modified = document()->isModified();
  all.mergeBlockFormat(format);
  document()->setModified(modified);
  QFont controlFont = font();
  ApplyControlFont(controlFont, this);
  setFont(controlFont);
  ApplyFlatScrollBars();
  SetFormattingRectangle();
}

void TKxCustomRichTextEditor::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) ApplyReadingOrder();
  QTextEdit::changeEvent(event);
}

bool TKxCustomRichTextEditor::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override makes Qt deliver Ctrl+T to keyPressEvent as an ordinary key instead
    // of firing a shortcut bound to it. A read-only editor leaves the key to such shortcuts.
    if (key->key() == Qt::Key_T && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && !isReadOnly()) {
      event->accept();
      return true;
    }
  }
  const bool handled = QTextEdit::event(event);
  // The frame goes on top of what the base class painted, hence after it. Painting of the text
  // area comes through viewportEvent instead.
  if (event->type() == QEvent::Paint) PaintFrame();
  return handled;
}

void TKxCustomRichTextEditor::PaintFrame() {
  if (RightToLeftText) return;
  QPainter painter(this);
  painter.setBrush(Qt::NoBrush);
  const QColor controlColor = palette().color(QPalette::Base);
  // A one-pixel outline reaches one pixel beyond the rectangle's size, so it is shrunk by one: a
  // 100 by 30 widget gets 99 by 29, which covers pixels 0 to 99 and 0 to 29.
  const QRect outer = rect().adjusted(0, 0, -1, -1);
  painter.setPen(controlColor);
  // Three nested rings in the background colour cover whatever edge lies beneath; the border
  // colour then repaints the outermost one.
  for (int inset = 0; inset < 3; ++inset) painter.drawRect(outer.adjusted(inset, inset, -inset, -inset));
  painter.setPen(borderColor_);
  painter.drawRect(outer);
}

bool TKxCustomRichTextEditor::viewportEvent(QEvent* event) {
  const bool handled = QTextEdit::viewportEvent(event);
  if (event->type() == QEvent::Paint) UpdateVerticalBar();
  return handled;
}

void TKxCustomRichTextEditor::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // The line count has to be fresh before UpdateVerticalBar compares it with the text.
  SetFormattingRectangle();
  UpdateVerticalBar();
  update();
}

void TKxCustomRichTextEditor::scrollContentsBy(int dx, int dy) {
  QTextEdit::scrollContentsBy(dx, dy);
  if (dy != 0) UpdateVerticalBar();
}

void TKxCustomRichTextEditor::mouseReleaseEvent(QMouseEvent* event) {
  // The link is looked up before the base class handles the release, and the handler is called
  // after it, so the editor has finished with the click by then.
  const QString link = anchorAt(event->position().toPoint());
  QTextEdit::mouseReleaseEvent(event);
  if (!link.isEmpty() && OnURLClick) OnURLClick(link);
}

void TKxCustomRichTextEditor::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (key == Qt::Key_Insert && modifiers == Qt::ShiftModifier) {
    // The paste waits until the event loop is reached again, outside this key event. With the
    // editor as the timer's context, it is dropped if the editor is destroyed first.
    QTimer::singleShot(0, this, [this] { paste(); });
    event->accept();
    return;
  }
  if (key == Qt::Key_T && modifiers == Qt::ControlModifier) {
    if (!isReadOnly()) textCursor().insertText(QString(8, u' '));
    event->accept();
    return;
  }
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (enter && !wantReturns_) {
    // An ignored event travels on to the parent widget, which can then act on Enter itself.
    event->ignore();
    return;
  }
  // characterCount includes the closing paragraph mark, hence the minus one: with a limit of 10, a
  // count of 11 means the text is full. A selection lets the key through, as typing replaces it.
  if (maxLength_ > 0 && !event->text().isEmpty() && event->text().at(0).isPrint() && !textCursor().hasSelection() &&
      document()->characterCount() - 1 >= maxLength_) {
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
  // The base class has inserted the break by now, so this strips the paragraph in which the caret
  // ended up.
  if (enter && modifiers == Qt::ShiftModifier) RemoveBulletAndIndent(textCursor());
}

void TKxCustomRichTextEditor::focusInEvent(QFocusEvent* event) {
  const RichEditToolbarMaker& maker = RichEditToolbarMakerInstalled();
  // The maker may be unset or return null; the editor then works without a toolbar.
  if (!toolbar_ && maker) {
    toolbar_ = maker(*this);
    if (toolbar_) {
      toolbar_->SetDockPosition(toolbarPosition_);
      toolbar_->SetShown(!isReadOnly() && !plainText_ && toolbarShown_);
    }
  }
  QTextEdit::focusInEvent(event);
  update();
}

void TKxCustomRichTextEditor::focusOutEvent(QFocusEvent* event) {
  // A popup takes the focus only for a while, so the toolbar survives it. For other reasons its
  // position and visibility are remembered for the next one before it is destroyed.
  if (event->reason() != Qt::PopupFocusReason && toolbar_) {
    toolbarPosition_ = toolbar_->DockPosition();
    // In a read-only editor the toolbar was hidden by focusInEvent, so its state says nothing
    // about the user's choice and is not stored.
    if (!isReadOnly()) toolbarShown_ = toolbar_->Shown();
    toolbar_->Hide();
    toolbar_.reset();
  }
  QTextEdit::focusOutEvent(event);
  update();
}

// plainPaste_ carries the choice through paste() to PasteCleanRichText, which clears it when done.
void TKxCustomRichTextEditor::PasteRich() {
  plainPaste_ = false;
  paste();
}

void TKxCustomRichTextEditor::PastePlain() {
  plainPaste_ = true;
  paste();
}

bool TKxCustomRichTextEditor::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && (source->hasText() || source->hasFormat(QStringLiteral("text/rtf")));
}

void TKxCustomRichTextEditor::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || source == nullptr) return;
  // Comparing the pointers tells a clipboard paste from a drop. Only the former may go to
  // PasteCleanRichText, which reads the clipboard itself and not the source given here.
  const bool fromClipboard = source == QGuiApplication::clipboard()->mimeData();
  if (fromClipboard && !plainText_ && source->hasFormat(QStringLiteral("text/rtf"))) {
    PasteCleanRichText();
    return;
  }
  plainPaste_ = false;
  if (source->hasText()) InsertPlain(source->text());
}

void TKxCustomRichTextEditor::InsertPlain(const QString& text) {
  QString lines = text;
  // Done before the length check, so a line break counts as one character.
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (maxLength_ > 0) {
    // The selection is replaced, so its length is free again: limit 100, 95 characters present and
    // 3 selected leave 100 - 95 + 3 = 8.
    const int room = maxLength_ - (document()->characterCount() - 1) + static_cast<int>(textCursor().selectedText().size());
    if (room <= 0) return;
    lines.truncate(room);
  }
  textCursor().insertText(lines);
}

void TKxCustomRichTextEditor::OwnPaste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return;
  if (!plainText_ && data->hasFormat(QStringLiteral("text/rtf"))) {
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
    const QByteArray rtf = data->data(QStringLiteral("text/rtf"));
    ReadRtf(std::string_view(rtf.constData(), static_cast<size_t>(rtf.size())), cursor);
    // textCursor() returns a copy, so the caret moves behind the pasted text only when the cursor
    // is set back.
    setTextCursor(cursor);
  } else if (data->hasText()) {
    InsertPlain(data->text());
  }
}

// Replaces the clipboard's rich text with a cleaned form, lets OwnPaste insert it, and puts the
// original back through the Restore guard on each way out, early return included.
void TKxCustomRichTextEditor::PasteCleanRichText() {
  KxByteStream original;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Whatever happens below, the clipboard gets the rich text it held back, and the paste ends.
  struct Restore {
    TKxCustomRichTextEditor& editor;
    KxByteStream& original;
    ~Restore() {
      // An exception leaving a destructor would end the program, so a failed write is swallowed
      // and the steps below still run.
      try {
        WriteStreamToClipboard(RichTextFormat(), original);
      } catch (const std::exception&) {
      }
      editor.plainPaste_ = false;
      QGuiApplication::restoreOverrideCursor();
    }
  } restore{*this, original};
  try {
    DWORD size = 0;
    if (ReadClipboardToStream(RichTextFormat(), original, size) != 0) return;
    // The rich text as a rich-edit control saves it again.
    QTextDocument scratch;
    scratch.setDefaultFont(font());
    QTextCursor scratchCursor(&scratch);
    ReadRtf(Bytes(original), scratchCursor);
    RtfWriteOptions options;
    options.defaultFont = font();
    KxByteStream resaved;
    KxByteStream result;
    if (plainPaste_) {
      // Going through plain text drops the runs' formatting; the result is still RTF, so the steps
      // below serve both kinds of paste.
      QTextDocument plain;
      plain.setPlainText(scratch.toPlainText());
      WriteText(result, WriteRtf(plain, options));
    } else {
      WriteText(resaved, WriteRtf(scratch, options));
      TKxEasyRichEdit converter(this);
      converter.ConvertRtf(resaved, result);
    }
    WriteStreamToClipboard(RichTextFormat(), result);
    // Taken before pasting; afterwards the caret stands behind the new text. A caret at 5 and 10
    // pasted characters give the range 5 to 15, and only that range is set to 8 points.
    const int start = textCursor().selectionStart();
    OwnPaste();
    const int end = textCursor().selectionStart();
    QTextCursor pasted(document());
    pasted.setPosition(start);
    pasted.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat eightPoints;
    eightPoints.setFontPointSize(8);
    pasted.mergeCharFormat(eightPoints);
    QTextCursor caret = textCursor();
    caret.setPosition(end);
    setTextCursor(caret);
  } catch (const std::exception&) {
    // The clipboard could not be read or written: nothing more is pasted.
  }
}
