/*
 * Parses and writes field-record text: braces around name and value pairs, with a colon inside a
 * pair and commas between pairs. Reader moves one position over the bytes; Read takes the
 * punctuation and Token the names and values, and a mismatch throws FieldRecordError with the byte
 * position reached. WriteFieldRecord goes the other way and uses Utf16Length both to choose
 * between a quoted and a counted value and to fill in the count.
 */
#include "field_record.h"

#include <cstdio>

namespace kxtest {

// One ASCII letter, one two-byte letter and one four-byte character are 7 bytes but 1 + 1 + 2 = 4
// units. The bytes are not checked for valid UTF-8.
size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (const char c : utf8) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;  // a lead byte or an ASCII byte starts a character
    if (b >= 0xF0) ++units;           // four-byte characters need a surrogate pair
  }
  return units;
}

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Keeps a view, not a copy, so the text must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }

  FieldItems Read() {
    FieldItems items;
    SkipBlanks();
    if (Take() != '{') Fail("\"{\" expected");
    SkipBlanks();
    if (Peek() == '}') return items;
    for (;;) {
      // A space is not among the stops here, so a bare name may contain spaces, while a bare value
      // ends at the first one.
      std::string name = Token(":,{}\r\n\t");
      if (name.empty()) Fail("empty name");
      SkipBlanks();
      if (Take() != ':') Fail("\":\" expected");
      std::string value = Token(" :,{}\r\n\t");
      items.emplace_back(std::move(name), std::move(value));
      SkipBlanks();
      const char c = Take();
      if (c == '}') return items;
      if (c != ',') Fail("\"}\" or \",\" expected");
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw FieldRecordError(what + " at byte " + std::to_string(pos_));
  }
  // Both give '\0' at the end of the text, which matches no expected punctuation, so a text cut
  // short ends in Fail rather than in a read past the end.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  char Take() { return pos_ < text_.size() ? text_[pos_++] : '\0'; }
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A backslash, eight hexadecimal digits and a backslash: the count; nothing consumed otherwise.
  bool Counted(size_t& count) {
    if (pos_ + 10 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 9] != '\\') return false;
    size_t value = 0;
    for (size_t i = 1; i <= 8; ++i) {
      const int digit = HexValue(text_[pos_ + i]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<size_t>(digit);
    }
    pos_ += 10;
    count = value;
    return true;
  }

  std::string Token(std::string_view stops) {
    SkipBlanks();
    size_t count;
    if (Counted(count)) {
      // A zero count is skipped, and what follows it is read as a quoted or bare token.
      if (count > 0) {
        const size_t start = pos_;
        size_t units = 0;
        while (units < count) {
          if (pos_ >= text_.size()) Fail("counted value runs past the end");
          const unsigned char b = static_cast<unsigned char>(text_[pos_]);
          // The lead byte alone gives the character's length, so the position moves by whole
          // characters while the count falls in UTF-16 units.
          const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
          units += b >= 0xF0 ? 2 : 1;
          pos_ += length;
        }
        // The last character's length may carry the position past the end, so this has to be
        // tested before the bytes are cut out.
        if (pos_ > text_.size()) Fail("counted value runs past the end");
        return std::string(text_.substr(start, pos_ - start));
      }
    }
    if (Peek() == '"') {
      std::string out;
      for (;;) {
        ++pos_;  // the opening quote
        for (;;) {
          if (pos_ >= text_.size()) Fail("unterminated string");
          const char c = text_[pos_++];
          if (c == '"') break;
          if (c == '\\' && pos_ < text_.size() && (text_[pos_] == '\\' || text_[pos_] == '"')) {
            out += text_[pos_++];
            continue;
          }
          out += c;
        }
        // Quoted pieces with nothing but blanks between them join into one value: "ab" "cd" reads
        // as abcd. If no further piece follows, the position returns to just after the closing
        // quote.
        const size_t after = pos_;
        SkipBlanks();
        if (Peek() != '"') {
          pos_ = after;
          return out;
        }
      }
    }
    const size_t start = pos_;
    while (pos_ < text_.size() && stops.find(text_[pos_]) == std::string_view::npos) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  std::string_view text_;
  size_t pos_ = 0;
};

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

FieldItems ReadFieldRecord(std::string_view utf8) { return Reader(utf8).Read(); }

std::vector<FieldItems> ReadFieldRecords(std::string_view utf8) {
  std::vector<FieldItems> records;
  Reader reader(utf8);
  while (!reader.AtEnd()) records.push_back(reader.Read());
  return records;
}

std::string WriteFieldRecord(const FieldItems& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& [name, value] = items[i];
    out += "\r\n";
    std::string escapedName;
    for (const char c : name) {
      if (c == '\\' || c == '"') escapedName += '\\';
      escapedName += c;
    }
    out += escapedName + ": ";
    const size_t units = Utf16Length(value);
    if (units < 17) {
      out += Quoted(value);
    } else {
      char count[16];
      std::snprintf(count, sizeof count, "\\%.8X\\", static_cast<unsigned>(units));
      out += count + value;
    }
    if (i + 1 < items.size()) out += ",";
  }
  return out + "\r\n}\r\n";
}

}  // namespace kxtest
