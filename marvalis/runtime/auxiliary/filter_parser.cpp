/*
 * Reads filter texts with a single position that moves forward over a copy of the text. ReadFilter
 * and ReadTransfer both take the options first, then one or two parts through ReadPart, and end
 * with FinishEntry, which steps over the comma so that the next call starts at the next entry.
 * AtEnd tells the caller when to stop. A failure throws at once and may leave the filter partly
 * filled.
 */
#include "runtime/auxiliary/filter_parser.h"

#include <vector>

#include "kx/hresult.h"
#include "kx/text.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/auxiliary/transfer_filter.h"

namespace NAuxiliary {
namespace {

constexpr char kSource[] = "CFilterParser::ParseFilter";

bool IsBlank(WCHAR c) { return iswspace(c) != 0; }

std::u16string TrimBlanks(std::u16string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::u16string(text.substr(first, last - first));
}

std::vector<std::u16string> SplitExcludes(std::u16string_view list) {
  std::vector<std::u16string> items;
  // The last item ends at the end of the list, which moves start one past it and stops the loop.
  // Blank items are dropped: "*.tmp,,*.bak" gives two.
  for (size_t start = 0; start <= list.size();) {
    size_t comma = list.find(u',', start);
    if (comma == std::u16string_view::npos) comma = list.size();
    std::u16string item = TrimBlanks(list.substr(start, comma - start));
    if (!item.empty()) items.push_back(std::move(item));
    start = comma + 1;
  }
  return items;
}

}  // namespace

CFilterParser::CFilterParser(const WCHAR* text) : text_(text ? text : u"") {}

void CFilterParser::SkipBlanks() {
  while (position_ < text_.size() && IsBlank(text_[position_])) ++position_;
}

bool CFilterParser::AtEnd() {
  // Blanks are consumed here, so this test moves the position.
  SkipBlanks();
  return position_ == text_.size();
}

bool CFilterParser::AtEntryEnd() const { return position_ == text_.size() || text_[position_] == u','; }

void CFilterParser::Fail(const WCHAR* format, size_t position) const {
  // The format must take the text as %s and then the position as %d, in this order.
  throw CServerException(kSource, CLSID_ProjectRepositorySource, g_currentInterfaceId, E_INVALIDARG, format,
                         text_.c_str(), static_cast<int>(position));
}

void CFilterParser::FailWithWord(const WCHAR* word, size_t position) const {
  throw CServerException(kSource, CLSID_ProjectRepositorySource, g_currentInterfaceId, E_INVALIDARG,
                         u"The filter '%s' is not valid - %s '>' (stopped at %d)", text_.c_str(), word,
                         static_cast<int>(position));
}

uint32_t CFilterParser::ReadOptions() {
  uint32_t options = 0;
  SkipBlanks();
  // No blank is needed between options, so "-r-s" sets both. A lone "-" at the end of the text is
  // left for the name.
  while (position_ + 1 < text_.size() && text_[position_] == u'-') {
    const FilterOptionLetter* found = nullptr;
    for (const FilterOptionLetter& row : kFilterOptionLetters)
      if (row.letter == text_[position_ + 1]) found = &row;
    if (!found) break;  // not an option: "-x" or a name starting with '-'
    options |= found->bits;
    position_ += 2;
    SkipBlanks();
  }
  return options;
}

CFilterParser::Part CFilterParser::ReadPart(CFileExploreFilter* filter, bool must_bracket) {
  Part part;
  SkipBlanks();
  filter->ClearFlags(FILTER_WILDCARD);
  part.bracketed = position_ < text_.size() && text_[position_] == u'<';
  if (must_bracket && !part.bracketed) Fail(u"The filter '%s' is not valid - no opening '<' (stopped at %d)", position_);
  if (part.bracketed) ++position_;
  const size_t body_start = position_;
  size_t body_end = std::u16string::npos;  // where the exclude list or the part ends
  for (;;) {
    if (position_ == text_.size()) {
      if (part.bracketed) FailWithWord(u"no closing", position_);
      break;
    }
    const WCHAR c = text_[position_];
    // A blank must follow, so "a-xb.txt" stays a name, and so does "-x" at the very end of the
    // text. No blank is needed before it.
    if (!part.has_excludes && c == u'-' && position_ + 2 < text_.size() && text_[position_ + 1] == u'x' &&
        IsBlank(text_[position_ + 2])) {
      part.has_excludes = true;
      part.exclude_position = position_;
      body_end = position_;
      position_ += 2;
      continue;
    }
    if (part.bracketed) {
      // Commas and "<" are plain characters inside brackets.
      if (c == u'>') break;
    } else if (!part.has_excludes) {
      if (c == u',' || c == u'<') break;  // the entry decides what '<' means here
      if (c == u'>') FailWithWord(u"mismatching", position_);
    }
    // Only the part before "-x" decides: "a.txt -x *.bak" still names a plain file.
    if (!part.has_excludes && (c == u'*' || c == u'?')) filter->AddFlags(FILTER_WILDCARD);
    ++position_;
  }
  const size_t part_end = position_;
  if (part.bracketed) ++position_;  // the '>'
  if (body_end == std::u16string::npos) body_end = part_end;

  const std::u16string_view body = std::u16string_view(text_).substr(body_start, body_end - body_start);
  // With "sub\*.txt" the split after the last backslash gives "sub\" and "*.txt"; without a
  // backslash the folder is the base itself.
  const size_t slash = body.rfind(u'\\');
  const size_t pattern_start = slash == std::u16string_view::npos ? 0 : slash + 1;
  filter->SetFolder(slash == std::u16string_view::npos ? std::u16string(u".\\") : std::u16string(body.substr(0, pattern_start)));
  // The blanks before "-x" or the end belong to no name: "*.* -x *.tmp" leaves "*.*".
  std::u16string_view pattern = body.substr(pattern_start);
  while (!pattern.empty() && IsBlank(pattern.back())) pattern.remove_suffix(1);
  filter->SetPattern(std::u16string(pattern), filter->GetFlags());
  if (part.has_excludes) {
    const size_t list_start = part.exclude_position + 2;
    filter->SetExcludeList(SplitExcludes(std::u16string_view(text_).substr(list_start, part_end - list_start)));
  }
  return part;
}

void CFilterParser::FinishEntry() {
  SkipBlanks();
  if (position_ == text_.size()) return;
  if (text_[position_] == u',') {
    ++position_;
    return;
  }
  // Text left behind a part ends up here: "<a> b" stops at 4, on the "b".
  throw CServerException(kSource, CLSID_ProjectRepositorySource, g_currentInterfaceId, E_INVALIDARG,
                         u"The filter '%s' is not valid - unexpected '%c' (stopped at %d)", text_.c_str(),
                         static_cast<int>(text_[position_]), static_cast<int>(position_));
}

void CFilterParser::ReadFilter(CFileExploreFilter* filter) {
  filter->SetFlags(ReadOptions());
  ReadPart(filter, false);
  // A bare part stops in front of "<", so "a<b>" fails here at position 1.
  if (position_ < text_.size() && text_[position_] == u'<')
    Fail(u"The filter '%s' is not valid - unexpected '<' (stopped at %d)", position_);
  FinishEntry();
}

void CFilterParser::ReadTransfer(CFileExploreFilter* first, CFileExploreFilter* second, bool upload) {
  const uint32_t options = ReadOptions();
  first->SetFlags(options);
  const Part first_part = ReadPart(first, false);
  SkipBlanks();
  // One part serves both sides, its exclude list included.
  if (AtEntryEnd()) {
    *second = *first;
    FinishEntry();
    return;
  }
  // Without this test, "a<b>" would be read as two parts.
  if (!first_part.bracketed) Fail(u"The filter '%s' is not valid (stopped at %d)", position_);
  if (!upload && first_part.has_excludes)
    Fail(u"The filter '%s' is not valid - unexpected exclude list (stopped at %d)", first_part.exclude_position);
  // The options are set afresh, so the second part gets its own wildcard flag and not that of the
  // first.
  second->SetFlags(options);
  const Part second_part = ReadPart(second, true);
  if (upload && second_part.has_excludes)
    Fail(u"The filter '%s' is not valid - unexpected exclude list (stopped at %d)", second_part.exclude_position);
  if (upload) second->SetExcludeList(first->GetExcludeList());
  FinishEntry();
}

}  // namespace NAuxiliary
