/*
 * Turns the bytes of a dictionary file into a map keyed by source text and language number, and
 * answers lookups from it. LoadFromFile reads the file whole and hands it to Parse, which checks
 * the header line, cuts the rest into lines, splits each at its tabs and unescapes the pieces.
 * Splitting comes before unescaping, so an escaped tab inside a text does not divide a field.
 */
#include "translate/dictionary.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "kx/codepage.h"
#include "kx/files.h"
#include "text/string_methods.h"

namespace {

constexpr std::string_view kHeader = "KxDictionary 1";

// Undoes the escapes "\t", "\n", "\r" and "\\"; false for any other escape or a lone backslash.
bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // Steps onto the character after the backslash; at the end of the field there is none. On
    // failure `out` may hold a partial text.
    if (++i == field.size()) return false;
    switch (field[i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

// Gives at least one field, even for an empty line, so a caller may read the first without a
// check. Adjacent tabs give empty fields.
std::vector<std::string_view> SplitAtTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

TKxDictionary TKxDictionary::LoadFromFile(std::u16string_view path) {
  // Binary mode passes the bytes through unchanged; Parse takes off the carriage returns itself.
  std::ifstream file(KxHostPath(std::u16string(path).c_str()), std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return {};
  return Parse(text.str());
}

TKxDictionary TKxDictionary::Parse(std::string_view utf8) {
  TKxDictionary dictionary;
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  size_t start = 0;
  bool first = true;
  std::string unescaped;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kHeader) return {};
      first = false;
      continue;
    }
    if (line.empty()) continue;
    const std::vector<std::string_view> fields = SplitAtTabs(line);
    if (!Unescape(fields[0], unescaped) || unescaped.empty()) continue;
    // Converted before the loop, because the same buffer is reused there for each translation.
    const std::u16string source = KxFromUtf8(unescaped);
    for (size_t i = 1; i < fields.size(); ++i) {
      // The first "=" divides number from translation, so "2=a=b" stores "a=b" for language 2. A
      // field that fails is skipped alone; the others on its line still count.
      const size_t equals = fields[i].find('=');
      int32_t language = 0;
      if (equals == std::string_view::npos ||
          !TryStrToInt(KxFromUtf8(std::string(fields[i].substr(0, equals))), language) ||
          !Unescape(fields[i].substr(equals + 1), unescaped))
        continue;
      // A repeated pair of source and language overwrites the earlier one, so the last in the file
      // wins.
      dictionary.entries_[{source, language}] = KxFromUtf8(unescaped);
    }
  }
  return dictionary;
}

std::optional<std::u16string> TKxDictionary::Translate(std::u16string_view text, int32_t language) const {
  const auto found = entries_.find(std::pair<std::u16string, int32_t>(text, language));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}
