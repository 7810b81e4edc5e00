// The text form of a hive, one line per key and per value, keys in depth-first order with the
// parent first:
//   kxregistry 1
//   key <last write> "<name>" "<name>" ...     the full path from the hive root
//   value "<name>" <type> sz "<text>"          REG_SZ/REG_EXPAND_SZ holding one terminated string
//   value "<name>" <type> dword <hex>          REG_DWORD of four bytes
//   value "<name>" <type> multi "<a>" "<b>"    REG_MULTI_SZ of non-empty terminated strings
//   value "<name>" <type> hex <hex bytes>      anything else, byte for byte
// Texts are UTF-8 in double quotes; backslash escapes \\, \" and \uXXXX (control characters and
// unpaired surrogates), so every UTF-16 name and value round-trips exactly.
#include <cstdio>
#include <cstring>

#include "fold_case.h"
#include "kx/text.h"
#include "registry_tree.h"

namespace kx::sys {
namespace {

// The first non-empty line must equal this exactly, or ParseHive rejects the text.
constexpr std::string_view kHeader = "kxregistry 1";

void AppendQuoted(std::string& out, std::u16string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (i + 1 < text.size() && KxIsSurrogatePair(text[i], text[i + 1])) {
      // Joins the pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (KxIsHighSurrogate(text[i]) || KxIsLowSurrogate(text[i]) || c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
      continue;
    }
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out += '"';
}

// An odd last byte would be lost, so the callers check for an even size first.
std::u16string UnitsOf(const std::vector<BYTE>& data) {
  std::u16string units(data.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * 2);
  return units;
}

// The single string of a well-formed REG_SZ, or false.
bool AsSingleString(const std::vector<BYTE>& data, std::u16string* text) {
  if (data.size() < 2 || data.size() % 2) return false;
  std::u16string units = UnitsOf(data);
  // The only null must be the last unit, because the reader adds exactly one back. Other data,
  // such as an unterminated string, is written as hex to keep its bytes.
  if (units.back() != u'\0' || units.find(u'\0') != units.size() - 1) return false;
  units.pop_back();
  *text = std::move(units);
  return true;
}

// Splits data such as a, null, b, null, null into a and b. On failure `list` may be partly filled,
// and the caller must not use it.
bool AsStringList(const std::vector<BYTE>& data, std::vector<std::u16string>* list) {
  if (data.size() < 4 || data.size() % 2) return false;
  std::u16string units = UnitsOf(data);
  if (units[units.size() - 1] != u'\0' || units[units.size() - 2] != u'\0') return false;
  // Drops only the list's own terminator. The last string's null remains, so the search below
  // always finds an end.
  units.pop_back();
  size_t start = 0;
  while (start < units.size()) {
    size_t end = units.find(u'\0', start);
    if (end == start) return false;  // an empty string would end the list early
    list->emplace_back(units.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// `path` runs from the root to `key` and is shared by the recursion, each level pushing a child
// and popping it again. The loop starts at 1 because the root's name is not written.
void FormatKey(const RegistryKey& key, std::vector<const RegistryKey*>& path, std::string& out) {
  out += "key " + std::to_string(key.last_write);
  for (size_t i = 1; i < path.size(); ++i) {
    out += ' ';
    AppendQuoted(out, path[i]->name);
  }
  out += '\n';
  for (const RegistryValue& value : key.values) {
    out += "value ";
    AppendQuoted(out, value.name);
    out += ' ' + std::to_string(value.type) + ' ';
    std::u16string text;
    std::vector<std::u16string> list;
    // A readable form is chosen only if ParseValue rebuilds the same bytes from it; the type
    // number is written in any case, so the form never has to imply it.
    if ((value.type == 1 || value.type == 2) && AsSingleString(value.data, &text)) {
      out += "sz ";
      AppendQuoted(out, text);
    } else if (value.type == 4 && value.data.size() == 4) {
      uint32_t number;
      // Copied in the machine's byte order, as ParseValue does in reverse, so the hex digits show
      // the number, not the byte sequence.
      std::memcpy(&number, value.data.data(), 4);
      char hex[16];
      std::snprintf(hex, sizeof hex, "dword %08X", number);
      out += hex;
    } else if (value.type == 7 && AsStringList(value.data, &list)) {
      out += "multi";
      for (const auto& item : list) {
        out += ' ';
        AppendQuoted(out, item);
      }
    } else {
      // Empty data leaves nothing after the word, which ParseValue reads back as no bytes.
      out += "hex ";
      static const char kDigits[] = "0123456789abcdef";
      for (BYTE b : value.data) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
      }
    }
    out += '\n';
  }
  for (const auto& [folded, child] : key.subkeys) {
    path.push_back(child.get());
    FormatKey(*child, path, out);
    path.pop_back();
  }
}

// Reads the tokens of one line: bare words and quoted texts.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  bool AtEnd() {
    SkipSpaces();
    return pos_ >= line_.size();
  }

  // Fails at the end of the line or before a quoted text, so a missing token can't be mistaken for
  // the next one.
  bool Word(std::string* word) {
    SkipSpaces();
    if (pos_ >= line_.size() || line_[pos_] == '"') return false;
    size_t end = line_.find(' ', pos_);
    if (end == std::string_view::npos) end = line_.size();
    *word = std::string(line_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
  }

  // Fails on an unknown or cut-off escape, malformed UTF-8 or a missing closing quote; `text` may
  // then hold a partial result.
  bool Quoted(std::u16string* text) {
    SkipSpaces();
    if (pos_ >= line_.size() || line_[pos_] != '"') return false;
    ++pos_;
    text->clear();
    while (pos_ < line_.size()) {
      unsigned char c = static_cast<unsigned char>(line_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (pos_ + 1 >= line_.size()) return false;
        char next = line_[pos_ + 1];
        if (next == '\\' || next == '"') {
          *text += static_cast<char16_t>(next);
          pos_ += 2;
          continue;
        }
        // The backslash, the u and four digits must all lie within the line. The unit is appended
        // as it is, which is how lone surrogates come back.
        if (next != 'u' || pos_ + 6 > line_.size()) return false;
        unsigned unit = 0;
        for (size_t i = pos_ + 2; i < pos_ + 6; ++i) {
          int digit = HexDigit(line_[i]);
          if (digit < 0) return false;
          unit = unit * 16 + static_cast<unsigned>(digit);
        }
        *text += static_cast<char16_t>(unit);
        pos_ += 6;
        continue;
      }
      if (!DecodeUtf8(text)) return false;
    }
    return false;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

 private:
  void SkipSpaces() {
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  }

  bool DecodeUtf8(std::u16string* text) {
    unsigned char lead = static_cast<unsigned char>(line_[pos_]);
    // The lead byte's high bits give the number of bytes to follow; a stray continuation byte
    // gives -1. The bound check comes before those bytes are read.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra < 0 || pos_ + extra >= line_.size()) return false;
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three further bytes.
    uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
      unsigned char next = static_cast<unsigned char>(line_[pos_ + i]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    pos_ += 1 + extra;
    // Splits back into a pair: 0x1F600 less 0x10000 is 0xF600, giving D83D and DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      *text += static_cast<char16_t>(0xD800 + (c >> 10));
      *text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *text += static_cast<char16_t>(c);
    }
    return true;
  }

  // Borrowed, so the text being parsed must outlive the reader.
  std::string_view line_;
  size_t pos_ = 0;
};

bool ParseNumber(const std::string& word, uint64_t* number, int base) {
  if (word.empty()) return false;
  char* end = nullptr;
  *number = std::strtoull(word.c_str(), &end, base);
  // The whole word must be consumed, so 12x fails. The minus sign is refused separately because
  // strtoull would accept it and wrap the number.
  return *end == '\0' && word[0] != '-';
}

void AppendUnits(std::vector<BYTE>& data, std::u16string_view text) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
  data.insert(data.end(), bytes, bytes + text.size() * 2);
  data.push_back(0);
  data.push_back(0);
}

// Appends to the value's data, so it must be passed in empty. The form decides the bytes and the
// type number is stored unchecked against it.
bool ParseValue(LineReader& reader, RegistryValue* value) {
  std::string type_word, form;
  uint64_t type = 0;
  if (!reader.Quoted(&value->name) || !reader.Word(&type_word) || !ParseNumber(type_word, &type, 10) ||
      type > 0xFFFFFFFFu || !reader.Word(&form))
    return false;
  value->type = static_cast<DWORD>(type);
  if (form == "sz") {
    std::u16string text;
    if (!reader.Quoted(&text)) return false;
    AppendUnits(value->data, text);
  } else if (form == "dword") {
    std::string hex;
    uint64_t number = 0;
    if (!reader.Word(&hex) || !ParseNumber(hex, &number, 16) || number > 0xFFFFFFFFu) return false;
    uint32_t dword = static_cast<uint32_t>(number);
    value->data.resize(4);
    std::memcpy(value->data.data(), &dword, 4);
  } else if (form == "multi") {
    std::u16string item;
    while (!reader.AtEnd()) {
      if (!reader.Quoted(&item)) return false;
      AppendUnits(value->data, item);
    }
    // The extra null unit closes the list: items a and b give a, null, b, null, null.
    value->data.push_back(0);
    value->data.push_back(0);
  } else if (form == "hex") {
    std::string hex;
    // A missing word is valid here and means empty data.
    if (reader.Word(&hex)) {
      if (hex.size() % 2) return false;
      for (size_t i = 0; i < hex.size(); i += 2) {
        int high = LineReader::HexDigit(hex[i]), low = LineReader::HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        value->data.push_back(static_cast<BYTE>(high * 16 + low));
      }
    }
  } else {
    return false;
  }
  // Leftover tokens make the line invalid.
  return reader.AtEnd();
}

}  // namespace

std::string FormatHive(const RegistryKey& root) {
  std::string out(kHeader);
  out += '\n';
  std::vector<const RegistryKey*> path{&root};
  FormatKey(root, path, out);
  return out;
}

// Builds the tree line by line and returns null for text without a header or with any malformed
// line, so a caller never gets part of a hive. Empty lines are skipped, but a carriage return is
// not stripped and would spoil the header.
std::unique_ptr<RegistryKey> ParseHive(std::string_view text) {
  auto root = std::make_unique<RegistryKey>();
  RegistryKey* current = nullptr;
  bool header_seen = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    if (!header_seen) {
      if (line != kHeader) return nullptr;
      header_seen = true;
      continue;
    }
    LineReader reader(line);
    std::string word;
    if (!reader.Word(&word)) return nullptr;
    if (word == "key") {
      std::string time_word;
      uint64_t time = 0;
      if (!reader.Word(&time_word) || !ParseNumber(time_word, &time, 10)) return nullptr;
      // Each key line carries its full path, so the walk restarts at the root. Missing ancestors
      // are created on the way, and a line with no names sets the root's own time.
      current = root.get();
      std::u16string name;
      while (!reader.AtEnd()) {
        if (!reader.Quoted(&name) || name.empty()) return nullptr;
        // Names that fold alike meet in one key, which keeps the spelling read first.
        auto& slot = current->subkeys[FoldCase(name)];
        if (!slot) {
          slot = std::make_unique<RegistryKey>();
          slot->name = name;
        }
        current = slot.get();
      }
      current->last_write = time;
    } else if (word == "value") {
      RegistryValue value;
      // Values belong to the latest key line, so one before any key is an error, as is a name the
      // key already has.
      if (!current || !ParseValue(reader, &value) || current->FindValue(value.name)) return nullptr;
      current->values.push_back(std::move(value));
    } else {
      return nullptr;
    }
  }
  return header_seen ? std::move(root) : nullptr;
}

}  // namespace kx::sys
