/*
 * Turns a document into RTF text in a single pass over its blocks and fragments. WriteRtf builds a
 * short-lived RtfWriter, whose Write goes block by block through WriteParagraph and WriteRun into
 * a body string. ColorIndex fills the shared colour list as runs ask for it, so the header with
 * the colour table is put together after the body and placed in front of it.
 */
#include "ui/richtext/rtf_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>
#include <vector>

namespace {

void AppendEscaped(std::string& out, const QString& text) {
  for (QChar ch : text) {
    const char16_t unit = ch.unicode();
    if (unit == u'\\' || unit == u'{' || unit == u'}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(unit));
    } else if (unit == u'\t') {
      out += "\\tab ";
    } else if (unit == 0x2028 || unit == u'\n' || unit == u'\r') {
      out += "\\line ";
    } else if (unit < 0x20 || unit == QChar::ObjectReplacementCharacter) {
      // other control characters and embedded objects have no form here
    } else if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else {
      out += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "?";
    }
  }
}

const char* AlignmentWord(Qt::Alignment alignment) {
  // Single flags are tested, so vertical bits in the value do not matter; with none of the three
  // set the paragraph is left-aligned.
  if (alignment & Qt::AlignRight) return "\\qr";
  if (alignment & Qt::AlignHCenter) return "\\qc";
  if (alignment & Qt::AlignJustify) return "\\qj";
  return "\\ql";
}

class RtfWriter {
 public:
  RtfWriter(const QTextDocument& document, const RtfWriteOptions& options) : document_(document), options_(options) {}

  std::string Write() {
    std::string body;
    bool first = true;
    for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
      // Written between blocks and not after the last, since a closing mark would read back as an
      // extra empty paragraph.
      if (!first) body += "\\par\n";
      first = false;
      WriteParagraph(body, block);
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil ";
    AppendEscaped(out, options_.defaultFont.family());
    out += ";}}\n{\\colortbl ;";
    for (const QColor& color : colors_) {
      out += "\\red" + std::to_string(color.red()) + "\\green" + std::to_string(color.green()) + "\\blue" +
             std::to_string(color.blue()) + ";";
    }
    out += "}\n" + body + "}";
    return out;
  }

 private:
  void WriteParagraph(std::string& out, const QTextBlock& block) {
    const Qt::Alignment alignment = options_.narrow ? (options_.rightToLeft ? Qt::AlignRight : Qt::AlignLeft)
                                                    : block.blockFormat().alignment();
    out += "\\pard";
    out += AlignmentWord(alignment);
    out += " ";
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid()) WriteRun(out, fragment);
    }
  }

  void WriteRun(std::string& out, const QTextFragment& fragment) {
    const QTextCharFormat format = fragment.charFormat();
    // The braces confine the formatting to this run, so nothing has to be switched off before the
    // next one.
    out += "{\\f0";
    if (format.fontWeight() >= QFont::Bold) out += "\\b";
    if (format.fontItalic()) out += "\\i";
    if (format.fontUnderline()) out += "\\ul";
    if (format.fontStrikeOut()) out += "\\strike";
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
      out += "\\cf" + std::to_string(ColorIndex(format.foreground().color()));
    }
    double points = options_.defaultFont.pointSizeF();
    if (!options_.narrow && format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0) {
      points = format.fontPointSize();
    }
    // RTF counts sizes in half points: 10.5 points gives \fs21. A default font set in pixels
    // reports -1 points, and a run without a size of its own then gets no \fs.
    if (points > 0) out += "\\fs" + std::to_string(static_cast<int>(std::lround(points * 2)));
    out += " ";
    AppendEscaped(out, fragment.text());
    out += "}";
  }

  // The colour's index in the table (1-based: index 0 is the automatic colour).
  size_t ColorIndex(const QColor& color) {
    const QColor opaque = color.toRgb();
    for (size_t i = 0; i < colors_.size(); ++i) {
      // rgb() leaves alpha out, so colours that differ in transparency alone share an entry.
      if (colors_[i].rgb() == opaque.rgb()) return i + 1;
    }
    colors_.push_back(opaque);
    return colors_.size();
  }

  const QTextDocument& document_;
  const RtfWriteOptions& options_;
  std::vector<QColor> colors_;
};

}  // namespace

std::string WriteRtf(const QTextDocument& document, const RtfWriteOptions& options) {
  return RtfWriter(document, options).Write();
}
