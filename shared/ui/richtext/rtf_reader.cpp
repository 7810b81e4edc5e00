/*
 * Turns RTF into text and formats at a document cursor in one pass over the bytes. Read splits the
 * input into groups, control words and text; text collects in bytes_ and text_ until Flush hands
 * it to the destination of the current group, which is the document, the font or colour table, a
 * field instruction or nothing. Formatting lives in a stack of GroupState, copied at an opening
 * brace and dropped at the closing one. Flush therefore has to run before each change of state, or
 * gathered text would take the wrong format or destination.
 */
#include "ui/richtext/rtf_reader.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>


namespace {

// Code page 1252's characters 0x80 to 0x9F (0 where the code page has none); the rest is Latin-1.
constexpr char16_t k1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Bytes of the document's code page as text: UTF-8 for 65001, else code page 1252 (a byte the code
// page leaves undefined becomes U+FFFD).
QString DecodeRtfBytes(int codePage, const std::string& bytes) {
  if (codePage == 65001) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char byte : bytes) {
    const auto value = static_cast<uint8_t>(byte);
    char16_t unit = value;
    // 0x80 takes entry 0 and becomes U+20AC, 0x81 has no entry and becomes U+FFFD, and 0xE9 lies
    // outside this range and stays U+00E9.
    if (value >= 0x80 && value < 0xA0) unit = k1252High[value - 0x80] != 0 ? k1252High[value - 0x80] : char16_t{0xFFFD};
    text.append(QChar(unit));
  }
  return text;
}

// Control characters other than the tab, and the units a text document reserves for its own
// structure (paragraph separator, frame marks, embedded object), are not text of a run.
bool IsRunText(QChar ch) {
  const char16_t unit = ch.unicode();
  if (unit < 0x20) return unit == u'\t';
  // The line separator U+2028 passes, because \line puts it into the text on purpose.
  return unit != 0x2029 && unit != 0xFDD0 && unit != 0xFDD1 && unit != QChar::ObjectReplacementCharacter;
}

enum class Destination { kText, kSkip, kFontTable, kColorTable, kFieldInstruction };

struct GroupState {
  Destination destination = Destination::kText;
  QTextCharFormat format;
  QTextBlockFormat paragraph;
  int unicodeSkip = 1;
  QString fieldHref;  // in a \field group: the link its instruction named
};

// Groups whose text must not reach the document even when no \* marks them as optional. The
// comparison is exact and case-sensitive.
bool IsSkippedDestination(const std::string& word) {
  static const char* const kSkipped[] = {
      "pntext", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer", "footerl",
      "footerr", "footerf", "footnote", "listtable", "listoverridetable", "revtbl", "rsidtbl", "xmlnstbl",
      "themedata", "colorschememapping", "latentstyles", "datastore", "generator", "object", "filetbl",
      "mmathPr", "pgdsctbl", "nonshppict", "shp", "shppict"};
  for (const char* name : kSkipped) {
    if (word == name) return true;
  }
  return false;
}

// The link target of a field instruction "HYPERLINK "target"" (or unquoted); empty for any other.
QString HyperlinkTarget(const QString& instruction) {
  const QString text = instruction.trimmed();
  if (!text.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) return {};
  // The keyword has 9 letters. From HYPERLINK "a b" \t the rest starts at the quote, the closing
  // one stands at index 4, and mid(1, 3) gives a b. Without a closing quote the whole rest is
  // taken.
  QString rest = text.mid(9).trimmed();
  if (rest.startsWith(u'"')) {
    const qsizetype end = rest.indexOf(u'"', 1);
    return end < 0 ? rest.mid(1) : rest.mid(1, end - 1);
  }
  const qsizetype blank = rest.indexOf(u' ');
  return blank < 0 ? rest : rest.left(blank);
}

class RtfReader {
 public:
  RtfReader(std::string_view rtf, QTextCursor& cursor) : rtf_(rtf), cursor_(cursor) {
    // The root takes the formats at the cursor, so text without formatting of its own looks like
    // its surroundings.
    GroupState root;
    root.format = cursor.charFormat();
    root.paragraph = cursor.blockFormat();
    stack_.push_back(root);
  }

  void Read() {
    while (pos_ < rtf_.size()) {
      const char c = rtf_[pos_];
      if (c == '{') {
        ++pos_;
        EndSkip();
        // Text gathered so far belongs to the outer group and has to go out before the copy is
        // pushed.
        Flush();
        stack_.push_back(stack_.back());
        // A nested group must not pass for the field that owns the link.
        stack_.back().fieldHref.clear();
        // A group opened inside the font table has no font number until its own \f, so a name
        // cannot land under the previous font.
        if (stack_.back().destination == Destination::kFontTable) fontIndex_ = -1;
      } else if (c == '}') {
        ++pos_;
        EndSkip();
        Flush();
        if (stack_.size() <= 1) break;  // the document's own group closed, or one brace too many
        CloseGroup();
      } else if (c == '\\') {
        ++pos_;
        ReadControl();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        AddByte(static_cast<uint8_t>(c));
      }
    }
    Flush();
    // The last paragraph may end without \par and would otherwise miss its format. After a closing
    // \par nothing has been touched, and the new paragraph keeps what insertBlock gave it.
    if (paragraphTouched_) cursor_.setBlockFormat(endParagraph_);
  }

 private:
  GroupState& State() { return stack_.back(); }

  void CloseGroup() {
    GroupState closed = stack_.back();
    stack_.pop_back();
    // An instruction may be spread over nested groups, so it is evaluated only when the outermost
    // of them closes. The link is stored in the enclosing group, where \fldrslt looks for it.
    if (closed.destination == Destination::kFieldInstruction && State().destination != Destination::kFieldInstruction) {
      State().fieldHref = HyperlinkTarget(fieldInstruction_);
      fieldInstruction_.clear();
    }
    if (closed.destination == Destination::kFontTable && State().destination != Destination::kFontTable) {
      fontIndex_ = -1;
    }
  }

  void EndSkip() { pendingSkip_ = 0; }

  // A byte of text in the document's code page.
  void AddByte(uint8_t byte) {
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    // Bytes are kept raw until a run of them ends, so a UTF-8 character written as \'c3\'a9 is
    // decoded as a whole.
    bytes_.push_back(static_cast<char>(byte));
  }

  void AddUnit(char16_t unit) {
    // Waiting bytes came earlier in the file and go first, which keeps the text in order.
    DecodeBytes();
    text_.append(QChar(unit));
  }

  void DecodeBytes() {
    if (bytes_.empty()) return;
    text_.append(DecodeRtfBytes(codePage_, bytes_));
    bytes_.clear();
  }

  // Hands the text gathered so far to the current destination.
  void Flush() {
    DecodeBytes();
    if (text_.isEmpty()) return;
    GroupState& state = State();
    switch (state.destination) {
      // Filtering may leave nothing; then no text is inserted and the paragraph does not count as
      // touched.
      case Destination::kText:
        text_.removeIf([](QChar ch) { return !IsRunText(ch); });
        if (text_.isEmpty()) break;
        cursor_.insertText(text_, state.format);
        TouchParagraph();
        break;
      case Destination::kFontTable:
        AddFontName();
        break;
      case Destination::kFieldInstruction:
        fieldInstruction_.append(text_);
        break;
      case Destination::kColorTable:
        for (QChar ch : text_) {
          // A semicolon ends an entry, and one without components is the automatic colour. From
          // ;\red255\green0\blue0; entry 0 is invalid and entry 1 is red, so \cf1 means red.
          if (ch == u';') {
            colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
            red_ = green_ = blue_ = 0;
            colorSet_ = false;
          }
        }
        break;
      case Destination::kSkip:
        break;
    }
    text_.clear();
  }

  void AddFontName() {
    // A name can come in several pieces and is joined here until its semicolon arrives.
    fontName_.append(text_);
    const qsizetype end = fontName_.indexOf(u';');
    if (end < 0) return;
    if (fontIndex_ >= 0) fonts_[fontIndex_] = fontName_.left(end).trimmed();
    fontName_.clear();
  }

  // Splits a control word into letters, optional sign and number: \fs24 gives fs and 24. Anything
  // but a letter after the backslash is a one-character symbol.
  void ReadControl() {
    if (pos_ >= rtf_.size()) return;  // a lone backslash at the end
    const char c = rtf_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      ReadSymbol(c);
      return;
    }
    std::string word;
    while (pos_ < rtf_.size() && IsLetter(rtf_[pos_]) && word.size() < 32) word.push_back(rtf_[pos_++]);
    bool hasParameter = false;
    bool negative = false;
    int64_t parameter = 0;
    if (pos_ < rtf_.size() && rtf_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < rtf_.size() && rtf_[pos_] >= '0' && rtf_[pos_] <= '9') {
      // Only the first ten digits count, so the sum cannot overflow 64 bits; further ones are read
      // but ignored, and the result is clamped to int below.
      if (digits < 10) parameter = parameter * 10 + (rtf_[pos_] - '0');
      ++digits;
      ++pos_;
      hasParameter = true;
    }
    if (negative) parameter = -parameter;
    // One blank after a control word is its delimiter; a second one is text.
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;
    const int value = static_cast<int>(std::clamp<int64_t>(parameter, -2147483647, 2147483647));
    ApplyWord(word, hasParameter, value);
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void ReadSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        AddByte(static_cast<uint8_t>(c));
        return;
      case '~':
        if (!ConsumeSkip()) AddUnit(0x00A0);
        return;
      case '_':
        if (!ConsumeSkip()) AddUnit(0x2011);
        return;
      case '-':
        return;  // an optional hyphen
      case '*':
        // Marks the next word as optional; ApplyWord skips its group unless it is one of the
        // destinations checked there first.
        ignorableNext_ = true;
        return;
      case '\'': {
        // A cut-off escape at the end of the input stops the reading instead of running past it.
        if (pos_ + 2 > rtf_.size()) {
          pos_ = rtf_.size();
          return;
        }
        const int high = HexValue(rtf_[pos_]);
        const int low = HexValue(rtf_[pos_ + 1]);
        pos_ += 2;
        // \'e9 gives 14 * 16 + 9 = 233. With a wrong digit both characters are consumed and
        // nothing is added.
        if (high >= 0 && low >= 0) AddByte(static_cast<uint8_t>(high * 16 + low));
        return;
      }
      case '\r':
      case '\n':
        Flush();
        NewParagraph();
        return;
      default:
        return;
    }
  }

  bool ConsumeSkip() {
    if (pendingSkip_ == 0) return false;
    --pendingSkip_;
    return true;
  }

  // The paragraph being read takes the properties now in force when the reading ends in it.
  void TouchParagraph() {
    paragraphTouched_ = true;
    endParagraph_ = State().paragraph;
  }

  void NewParagraph() {
    // A paragraph mark inside a table or skipped group must not break the document's text.
    if (State().destination != Destination::kText) return;
    // RTF gives a paragraph the properties in force at its end, so they are set on the one being
    // closed, and the new one starts with the same until they change. Callers flush first so the
    // text is already in place.
    cursor_.setBlockFormat(State().paragraph);
    cursor_.insertBlock(State().paragraph, State().format);
    paragraphTouched_ = false;
  }

  void ApplyWord(const std::string& word, bool hasParameter, int value) {
    // Taken and cleared at once, so \* reaches no further than one word.
    const bool ignorable = ignorableNext_;
    ignorableNext_ = false;
    if (word != "u") EndSkip();
    Flush();
    GroupState& state = State();
    // A switch without a number turns on: \b and \b1 are on, \b0 is off.
    const bool on = !hasParameter || value != 0;
    // Checked before the optional mark, because this word is commonly written as \*\fldinst and
    // would otherwise be skipped.
    if (word == "fldinst") {
      state.destination = Destination::kFieldInstruction;
      fieldInstruction_.clear();
      return;
    }
    if (word == "fldrslt") {
      // A field inside a skipped group stays hidden.
      if (state.destination == Destination::kSkip) return;
      state.destination = Destination::kText;
      // The result group is a child of the field group, whose link was stored when the instruction
      // group closed; the instruction therefore has to come first.
      if (stack_.size() >= 2 && !stack_[stack_.size() - 2].fieldHref.isEmpty()) {
        state.format.setAnchor(true);
        state.format.setAnchorHref(stack_[stack_.size() - 2].fieldHref);
      }
      return;
    }
    if (word == "fonttbl") {
      state.destination = Destination::kFontTable;
      return;
    }
    if (word == "colortbl") {
      state.destination = Destination::kColorTable;
      colors_.clear();
      return;
    }
    if (ignorable || IsSkippedDestination(word)) {
      state.destination = Destination::kSkip;
      return;
    }
    if (state.destination == Destination::kColorTable) {
      colorSet_ = true;
      const int component = std::clamp(value, 0, 255);
      if (word == "red") red_ = component;
      if (word == "green") green_ = component;
      if (word == "blue") blue_ = component;
      return;
    }
    if (state.destination == Destination::kFontTable) {
      if (word == "f") fontIndex_ = value;
      // Other words of a font entry, such as its family or character set, have no effect.
      return;
    }
    if (word == "ansicpg") {
      codePage_ = value;
    } else if (word == "deff") {
      defaultFont_ = value;
    } else if (word == "par") {
      NewParagraph();
    } else if (word == "line") {
      AddUnit(0x2028);
    } else if (word == "tab") {
      AddUnit(u'\t');
    } else if (word == "u") {
      // RTF writes the number as signed 16 bits, and the cast wraps it: -3913 becomes 65536 - 3913
      // = 61623, which is U+F0B7.
      AddUnit(static_cast<char16_t>(static_cast<uint16_t>(value)));
      pendingSkip_ = state.unicodeSkip;
    } else if (word == "uc") {
      state.unicodeSkip = std::clamp(value, 0, 16);
    } else if (word == "bin") {
      // Raw binary data follows and is jumped over, also in skipped groups, since braces inside it
      // would upset the group stack. Comparing with the remaining length avoids an overflow in the
      // sum.
      const size_t skip = hasParameter && value > 0 ? static_cast<size_t>(value) : 0;
      pos_ = skip > rtf_.size() - pos_ ? rtf_.size() : pos_ + skip;
    } else if (word == "emdash") {
      AddUnit(0x2014);
    } else if (word == "endash") {
      AddUnit(0x2013);
    } else if (word == "bullet") {
      AddUnit(0x2022);
    } else if (word == "lquote") {
      AddUnit(0x2018);
    } else if (word == "rquote") {
      AddUnit(0x2019);
    } else if (word == "ldblquote") {
      AddUnit(0x201C);
    } else if (word == "rdblquote") {
      AddUnit(0x201D);
    } else {
      ApplyFormatting(word, hasParameter, value, on);
    }
  }

  void ApplyFormatting(const std::string& word, bool hasParameter, int value, bool on) {
    GroupState& state = State();
    QTextCharFormat& format = state.format;
    QTextBlockFormat& paragraph = state.paragraph;
    if (word == "plain") {
      // The link comes from the field and not from the run's formatting, so it outlives the reset.
      const QString href = format.anchorHref();
      format = QTextCharFormat();
      if (!href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(href);
      }
      ApplyFont(defaultFont_);
    } else if (word == "b") {
      format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    } else if (word == "i") {
      format.setFontItalic(on);
    } else if (word == "ul") {
      format.setFontUnderline(on);
    } else if (word == "ulnone") {
      format.setFontUnderline(false);
    } else if (word == "strike") {
      format.setFontStrikeOut(on);
    } else if (word == "cf") {
      const QColor color = ColorAt(value);
      if (color.isValid()) {
        format.setForeground(color);
      } else {
        // An automatic or unknown colour removes the property, and the text falls back to its
        // default colour.
        format.clearForeground();
      }
    } else if (word == "cb" || word == "highlight") {
      const QColor color = ColorAt(value);
      if (color.isValid()) {
        format.setBackground(color);
      } else {
        format.clearBackground();
      }
    } else if (word == "f") {
      ApplyFont(value);
    } else if (word == "fs") {
      // The size is in half points, so \fs17 means 8.5. Zero, negative and larger values leave the
      // size unchanged.
      if (hasParameter && value > 0 && value <= 3276) format.setFontPointSize(value / 2.0);
    } else if (word == "up" || word == "super") {
      format.setVerticalAlignment(on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal);
    } else if (word == "dn" || word == "sub") {
      format.setVerticalAlignment(on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
    } else if (word == "nosupersub") {
      format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    } else if (word == "pard") {
      paragraph = QTextBlockFormat();
      TouchParagraph();
    } else if (word == "ql" || word == "qr" || word == "qc" || word == "qj") {
      const Qt::Alignment alignment = word == "ql"   ? Qt::AlignLeft
                                      : word == "qr" ? Qt::AlignRight
                                      : word == "qc" ? Qt::AlignHCenter
                                                     : Qt::AlignJustify;
      paragraph.setAlignment(alignment | Qt::AlignAbsolute);
      TouchParagraph();
    } else if (word == "li" || word == "ri" || word == "fi") {
      // \li360 gives a left margin of 360 / 20 = 18.
      const double points = value / 20.0;  // twips
      if (word == "li") paragraph.setLeftMargin(points);
      if (word == "ri") paragraph.setRightMargin(points);
      if (word == "fi") paragraph.setTextIndent(points);
      TouchParagraph();
    }
  }

  void ApplyFont(int index) {
    const auto found = fonts_.find(index);
    // An unknown number or empty name leaves the current family alone.
    if (found != fonts_.end() && !found->second.isEmpty()) State().format.setFontFamilies({found->second});
  }

  // A colour of the table; invalid for the automatic colour (index 0 as written) or an unknown one.
  QColor ColorAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= colors_.size()) return {};
    return colors_[static_cast<size_t>(index)];
  }

  // Not owned: the caller's bytes have to outlive the reader.
  std::string_view rtf_;
  QTextCursor& cursor_;
  size_t pos_ = 0;
  std::vector<GroupState> stack_;
  std::string bytes_;
  QString text_;
  int codePage_ = 1252;
  int defaultFont_ = 0;
  int pendingSkip_ = 0;
  bool ignorableNext_ = false;
  bool paragraphTouched_ = false;
  QTextBlockFormat endParagraph_;
  std::map<int, QString> fonts_;
  int fontIndex_ = -1;
  QString fontName_;
  std::vector<QColor> colors_;
  int red_ = 0;
  int green_ = 0;
  int blue_ = 0;
  bool colorSet_ = false;
  QString fieldInstruction_;
};

}  // namespace

// The edit block makes the import a single undo step. The cursor ends behind the inserted text,
// which the editor's paste uses to place the caret.
void ReadRtf(std::string_view rtf, QTextCursor& cursor) {
  cursor.beginEditBlock();
  RtfReader reader(rtf, cursor);
  reader.Read();
  cursor.endEditBlock();
}
