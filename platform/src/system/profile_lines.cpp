/*
 * Parses and edits INI-style text held as a list of lines. Splitting keeps whole lines, comments
 * and carriage returns included, so that untouched lines can be written back; a line is classified
 * afresh whenever something is looked up. Work on a section starts by finding the line range of
 * the first one with that name, then stays inside it. The functions keep no state between calls.
 */
#include "profile_lines.h"

#include "kx/codepage.h"
#include "kx/text.h"

namespace kx::sys {
namespace {

// A carriage return counts as blank because lines are split at the line feed alone and keep it.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The range of lines of the first section of that name: [header, end).
struct SectionRange {
  size_t header = 0;
  size_t end = 0;
  bool found = false;
};

// A section runs to the next header of whatever name, or to the end of the text, so a second
// section of the same name is not merged in.
SectionRange FindSection(const ProfileText& text, std::u16string_view section) {
  SectionRange range;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    const ProfileLine line = ClassifyProfileLine(text.lines[i]);
    if (line.kind != ProfileLine::Kind::kSection) continue;
    if (range.found) {
      range.end = i;
      return range;
    }
    if (SameProfileName(line.name, section)) {
      range.header = i;
      range.found = true;
    }
  }
  range.end = text.lines.size();
  return range;
}

// New lines end as the file's first line does; a new file's lines end in CR LF.
std::u16string LineBreakEnd(const ProfileText& text) {
  // The line feed is left out because JoinProfileText adds it.
  if (text.lines.empty()) return u"\r";
  return !text.lines.front().empty() && text.lines.front().back() == u'\r' ? u"\r" : u"";
}

}  // namespace

// Lines that are blank, start with ";", lack "=" or open a "[" that never closes come back with
// the default kind.
ProfileLine ClassifyProfileLine(std::u16string_view line) {
  ProfileLine result;
  line = Trim(line);
  if (line.empty() || line.front() == u';') return result;
  if (line.front() == u'[') {
    const size_t close = line.find(u']');
    if (close == std::u16string_view::npos) return result;
    result.kind = ProfileLine::Kind::kSection;
    result.name = Trim(line.substr(1, close - 1));
    return result;
  }
  const size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return result;
  result.kind = ProfileLine::Kind::kEntry;
  result.name = Trim(line.substr(0, equals));
  std::u16string_view value = Trim(line.substr(equals + 1));
  // Quotes come off after trimming and so protect outer spaces: `k = " x "` has the value " x ".
  // The length check keeps a lone quote from counting as both ends.
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
  result.value = value;
  return result;
}

bool SameProfileName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (KxCharUpper(a[i]) != KxCharUpper(b[i])) return false;
  return true;
}

ProfileText SplitProfileText(std::string_view bytes) {
  ProfileText text;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    text.byte_order_mark = true;
    bytes.remove_prefix(3);
  }
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    if (end == std::string_view::npos) end = bytes.size();
    text.lines.push_back(KxFromUtf8(bytes.substr(0, end)));
    // A final line feed yields no extra empty line: "a\nb\n" and "a\nb" both give two lines.
    bytes.remove_prefix(end == bytes.size() ? end : end + 1);
  }
  return text;
}

std::string JoinProfileText(const ProfileText& text) {
  std::string bytes = text.byte_order_mark ? "\xEF\xBB\xBF" : "";
  for (const std::u16string& line : text.lines) {
    KxAppendUtf8(bytes, line);
    bytes += '\n';
  }
  return bytes;
}

std::optional<std::u16string> FindProfileValue(const ProfileText& text, std::u16string_view section,
                                               std::u16string_view key) {
  const SectionRange range = FindSection(text, section);
  if (!range.found) return std::nullopt;
  for (size_t i = range.header + 1; i < range.end; ++i) {
    const ProfileLine line = ClassifyProfileLine(text.lines[i]);
    // The first matching key wins, even when a later line repeats it.
    if (line.kind == ProfileLine::Kind::kEntry && SameProfileName(line.name, key)) return std::u16string(line.value);
  }
  return std::nullopt;
}

std::vector<std::u16string> ListProfileNames(const ProfileText& text, const std::u16string_view* section) {
  std::vector<std::u16string> names;
  size_t first = 0;
  size_t end = text.lines.size();
  if (section) {
    const SectionRange range = FindSection(text, *section);
    if (!range.found) return names;
    first = range.header + 1;
    end = range.end;
  }
  // A given section lists its keys, a null one the section names of the whole text; repeated names
  // appear as often as they occur.
  const ProfileLine::Kind wanted = section ? ProfileLine::Kind::kEntry : ProfileLine::Kind::kSection;
  for (size_t i = first; i < end; ++i) {
    const ProfileLine line = ClassifyProfileLine(text.lines[i]);
    if (line.kind == wanted) names.emplace_back(line.name);
  }
  return names;
}

// A null key drops the section with its lines, and a null value drops the key. Otherwise the key's
// line is replaced where it stands or added to the section, which is created at the end of the
// text when missing.
void ChangeProfileText(ProfileText& text, std::u16string_view section, const std::u16string_view* key,
                       const std::u16string_view* value) {
  const std::u16string lineEnd = LineBreakEnd(text);
  const SectionRange range = FindSection(text, section);
  if (!key) {
    if (range.found)
      text.lines.erase(text.lines.begin() + static_cast<ptrdiff_t>(range.header),
                       text.lines.begin() + static_cast<ptrdiff_t>(range.end));
    return;
  }
  const std::u16string entry = value ? std::u16string(*key) + u"=" + std::u16string(*value) + lineEnd : u"";
  if (!range.found) {
    if (value) {
      text.lines.push_back(u"[" + std::u16string(section) + u"]" + lineEnd);
      text.lines.push_back(entry);
    }
    return;
  }
  size_t insertAt = range.header + 1;
  for (size_t i = range.header + 1; i < range.end; ++i) {
    const ProfileLine line = ClassifyProfileLine(text.lines[i]);
    if (line.kind == ProfileLine::Kind::kEntry && SameProfileName(line.name, *key)) {
      if (value)
        text.lines[i] = entry;
      else
        text.lines.erase(text.lines.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
    // Keeps `insertAt` just past the last line that is not blank, so a new key lands before the
    // blank lines that part two sections. With the header at 0, a key at 1, a blank at 2 and the
    // next header at 3, it goes in at 2.
    if (line.kind != ProfileLine::Kind::kOther || !Trim(text.lines[i]).empty()) insertAt = i + 1;
  }
  if (value) text.lines.insert(text.lines.begin() + static_cast<ptrdiff_t>(insertAt), entry);
}

}  // namespace kx::sys
