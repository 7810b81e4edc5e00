/*
 * Reduces imported text to the formatting the editor keeps, by rewriting run and paragraph formats
 * in place without touching the characters. Both import passes share Narrow, which gathers the
 * runs and paragraphs in the range first and changes them afterwards; Source decides what is
 * dropped beyond the common part.
 */
#include "ui/richtext/narrowing.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <utility>
#include <vector>

namespace {

enum class Source { kHtml, kRtf };

QTextCharFormat NarrowedRun(QTextCharFormat format, const QFont& defaultFont, Source source) {
  format.setFontFamilies(QStringList{defaultFont.family()});
  format.clearProperty(QTextFormat::FontFamily);
  // pointSizeF() is -1 for a font sized in pixels; 8 points serve then.
  format.setFontPointSize(defaultFont.pointSizeF() > 0 ? defaultFont.pointSizeF() : 8);
  // A relative or pixel size left in the format could compete with the point size just set.
  format.clearProperty(QTextFormat::FontSizeAdjustment);
  format.clearProperty(QTextFormat::FontPixelSize);
  format.clearBackground();
  format.setVerticalAlignment(QTextCharFormat::AlignNormal);
  if (source == Source::kHtml) {
    // Only exact black is dropped, so such text follows the palette's text colour; a near black
    // such as (0, 0, 1) stays.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() == QColor(Qt::black)) {
      format.clearForeground();
    }
  } else {
    format.setFontStrikeOut(false);
    format.setAnchor(false);
    format.clearProperty(QTextFormat::AnchorHref);
    format.clearProperty(QTextFormat::AnchorName);
  }
  return format;
}

void Narrow(QTextDocument& document, NarrowRange range, const QFont& defaultFont, bool rightToLeft, Source source) {
  // characterCount includes the closing paragraph mark, so the last cursor position is one less:
  // for "abc" an end of 10 becomes 3. An empty range still takes in the paragraph at its start.
  const int last = std::max(range.start, std::min(range.end, document.characterCount() - 1));
  std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> runs;
  std::vector<int> blocks;
  for (QTextBlock block = document.findBlock(range.start); block.isValid() && block.position() <= last;
       block = block.next()) {
    blocks.push_back(block.position());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      // Runs are cut to the range: a run from 4 to 10 in the range 6 to 8 yields 6 to 8.
      const int from = std::max(fragment.position(), range.start);
      const int to = std::min(fragment.position() + fragment.length(), last);
      if (from < to) runs.push_back({{from, to}, NarrowedRun(fragment.charFormat(), defaultFont, source)});
    }
  }
  QTextCursor cursor(&document);
  // The edit block makes the whole pass one undo step. The runs were collected beforehand because
  // setting formats splits and joins fragments under a running iterator.
  cursor.beginEditBlock();
  for (const auto& [span, format] : runs) {
    cursor.setPosition(span.first);
    cursor.setPosition(span.second, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
  }
  for (int position : blocks) {
    // Looked up by position, which stays valid because format changes do not move text.
    const QTextBlock block = document.findBlock(position);
    QTextBlockFormat format = block.blockFormat();
    format.setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    if (source == Source::kRtf) {
      format.setLeftMargin(0);
      format.setRightMargin(0);
      format.setTextIndent(0);
      format.setIndent(0);
      if (QTextList* list = block.textList()) list->remove(block);
      // This copy was taken while the paragraph was in the list; with its list index left in,
      // setBlockFormat would put it back there.
      format.clearProperty(QTextFormat::ObjectIndex);
    }
    cursor.setPosition(position);
    cursor.setBlockFormat(format);
  }
  cursor.endEditBlock();
}

}  // namespace

void NarrowHtmlImport(QTextDocument& document, NarrowRange range, const QFont& defaultFont, bool rightToLeft) {
  Narrow(document, range, defaultFont, rightToLeft, Source::kHtml);
}

void NarrowRtfImport(QTextDocument& document, NarrowRange range, const QFont& defaultFont, bool rightToLeft) {
  Narrow(document, range, defaultFont, rightToLeft, Source::kRtf);
}

void RemoveBulletAndIndent(const QTextCursor& cursor) {
  QTextBlock block = cursor.block();
  if (QTextList* list = block.textList()) list->remove(block);
  // Read after leaving the list, so the format no longer names it; indents are zeroed last because
  // the removal can alter them.
  QTextBlockFormat format = cursor.blockFormat();
  format.setIndent(0);
  format.setLeftMargin(0);
  format.setTextIndent(0);
  QTextCursor(cursor).setBlockFormat(format);
}
