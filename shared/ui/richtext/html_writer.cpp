/*
 * Turns a text document into HTML in one pass over its blocks, appending to a single output
 * string. For each block the writer first brings the stack of open lists in line with the block's
 * list, then writes the block's runs, each wrapped in the tags its character format calls for. The
 * narrow flag drops alignment, links, images, face, size and background along the way. One
 * blank-tracking flag is carried through the runs of a block, so blanks that meet across a run
 * border are kept.
 */
#include "ui/richtext/html_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <vector>

namespace {

// afterBlank goes in and out, so the state survives from one run to the next. Two blanks between
// letters come out as a plain one and then a non-breaking one, even when a run ends between them.
QString Escaped(const QString& text, bool& afterBlank) {
  QString out;
  for (QChar ch : text) {
    switch (ch.unicode()) {
      case u'&':
        out += QLatin1String("&amp;");
        break;
      case u'<':
        out += QLatin1String("&lt;");
        break;
      case u'>':
        out += QLatin1String("&gt;");
        break;
      case u'"':
        out += QLatin1String("&quot;");
        break;
      case 0x2028:
        out += QLatin1String("<br>");
        afterBlank = true;
        continue;
      case u' ':
        // a blank after a blank (or at a line start) would be lost to the reader
        out += afterBlank ? QLatin1String("&nbsp;") : QLatin1String(" ");
        afterBlank = true;
        continue;
      default:
        // The placeholder of an embedded object has no text form; it is dropped and leaves
        // afterBlank as it was.
        if (ch == QChar::ObjectReplacementCharacter) continue;
        out += ch;
    }
    afterBlank = false;
  }
  return out;
}

// The HTML font size (1 to 7) nearest to a point size.
int HtmlFontSize(double points) {
  static const double kPoints[] = {8, 10, 12, 14, 18, 24, 36};
  int best = 1;
  for (int i = 0; i < 7; ++i) {
    // The strict comparison gives a tie to the smaller size: 11 is as near to 10 as to 12 and
    // yields 2. Anything from 36 up yields 7.
    if (std::abs(kPoints[i] - points) < std::abs(kPoints[best - 1] - points)) best = i + 1;
  }
  return best;
}

class HtmlWriter {
 public:
  HtmlWriter(const QTextDocument& document, bool narrow) : document_(document), narrow_(narrow) {}

  QString Write() {
    out_ = QStringLiteral("<html><body>");
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) WriteParagraph(block);
    while (!lists_.empty()) CloseList();
    out_ += QLatin1String("</body></html>");
    return out_;
  }

 private:
  void WriteParagraph(const QTextBlock& block) {
    const bool last = !block.next().isValid();
    QTextList* list = block.textList();
    if (list == nullptr) {
      while (!lists_.empty()) CloseList();
    } else {
      OpenList(list);
      out_ += QLatin1String("<li>");
    }
    const Qt::Alignment alignment = block.blockFormat().alignment();
    QString align;
    if (!narrow_) {
      if (alignment & Qt::AlignRight) align = QStringLiteral("right");
      if (alignment & Qt::AlignHCenter) align = QStringLiteral("center");
      if (alignment & Qt::AlignJustify) align = QStringLiteral("justify");
    }
    if (!align.isEmpty()) out_ += QStringLiteral("<div align=\"%1\">").arg(align);
    bool afterBlank = true;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid()) WriteRun(fragment, afterBlank);
    }
    if (!align.isEmpty()) out_ += QLatin1String("</div>");
    // The break stands between paragraphs, so the last one goes without it; a list item needs
    // none, as the next item or the list's end closes it.
    out_ += (last || list != nullptr) ? QLatin1String("\r\n") : QLatin1String("<p>\r\n");
  }

  void OpenList(QTextList* list) {
    // A list already open is returned to by closing those nested in it. With items of list A
    // (indent 1), B (indent 2) and A again, B opens inside A, and the third item closes B and goes
    // on in A.
    for (size_t i = 0; i < lists_.size(); ++i) {
      if (lists_[i] != list) continue;
      while (lists_.size() > i + 1) CloseList();
      return;
    }
    // A list indented no deeper than the open ones takes their place.
    while (!lists_.empty() && lists_.back()->format().indent() >= list->format().indent()) CloseList();
    lists_.push_back(list);
    out_ += Ordered(list) ? QLatin1String("<ol>") : QLatin1String("<ul>");
  }

  void CloseList() {
    // The stack must not be empty here; the callers' loops test that first.
    out_ += Ordered(lists_.back()) ? QLatin1String("</ol>") : QLatin1String("</ul>");
    lists_.pop_back();
  }

  static bool Ordered(const QTextList* list) {
    const QTextListFormat::Style style = list->format().style();
    // Whatever is not one of the three bullet styles counts as numbered, an undefined style too.
    return style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle &&
           style != QTextListFormat::ListSquare;
  }

  void WriteRun(const QTextFragment& fragment, bool& afterBlank) {
    const QTextCharFormat format = fragment.charFormat();
    if (format.isImageFormat()) {
      if (!narrow_) out_ += QStringLiteral("<img src=\"%1\">").arg(Escaped(format.toImageFormat().name(), afterBlank));
      return;
    }
    QStringList closing;
    auto open = [&](const QString& tag, const QString& attributes = QString()) {
      out_ += u'<' + tag + attributes + u'>';
      // Prepending makes the end tags come out in reverse order of opening, so the elements nest
      // properly.
      closing.prepend(QStringLiteral("</") + tag + u'>');
    };
    // Link and face values get a flag of their own, so a blank in them does not change how the
    // run's first blank is written.
    bool ignored = false;
    if (!narrow_ && format.isAnchor() && !format.anchorHref().isEmpty()) {
      open(QStringLiteral("a"), QStringLiteral(" href=\"%1\"").arg(Escaped(format.anchorHref(), ignored)));
    }
    QString fontAttributes;
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
      fontAttributes += QStringLiteral(" color=\"%1\"").arg(format.foreground().color().name());
    }
    if (!narrow_) {
      const QStringList families = format.fontFamilies().toStringList();
      if (!families.isEmpty()) fontAttributes += QStringLiteral(" face=\"%1\"").arg(Escaped(families.first(), ignored));
      if (format.fontPointSize() > 0) fontAttributes += QStringLiteral(" size=\"%1\"").arg(HtmlFontSize(format.fontPointSize()));
    }
    if (!fontAttributes.isEmpty()) open(QStringLiteral("font"), fontAttributes);
    if (!narrow_ && format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush) {
      open(QStringLiteral("span"), QStringLiteral(" style=\"background-color:%1\"").arg(format.background().color().name()));
    }
    // Weights below Bold, such as DemiBold, are written without the tag.
    if (format.fontWeight() >= QFont::Bold) open(QStringLiteral("b"));
    if (format.fontItalic()) open(QStringLiteral("i"));
    if (format.fontUnderline()) open(QStringLiteral("u"));
    if (format.fontStrikeOut()) open(QStringLiteral("s"));
    out_ += Escaped(fragment.text(), afterBlank);
    out_ += closing.join(QString());
  }

  const QTextDocument& document_;
  const bool narrow_;
  QString out_;
  std::vector<QTextList*> lists_;
};

}  // namespace

QString WriteHtml(const QTextDocument& document, bool narrow) { return HtmlWriter(document, narrow).Write(); }
