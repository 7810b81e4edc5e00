/*
 * Sets, removes and reads headers in a plain list of lines, with Find locating the first line that
 * IsHeaderLine accepts. All three operations act on that first line alone, so further lines of the
 * same name stay untouched.
 */
#include "http/header_list.h"

#include "support/kx_record.h"
#include "support/string_methods.h"

namespace {

bool IsHeaderLine(std::u16string_view line, std::u16string_view name) {
  // An empty name is refused because it would otherwise match any line that starts with a colon.
  if (name.empty() || line.size() < name.size() || !SameNameIgnoringCase(line.substr(0, name.size()), name))
    return false;
  size_t i = name.size();
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  return i < line.size() && line[i] == u':';
}

THeaderList::const_iterator Find(const THeaderList& list, std::u16string_view name) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (IsHeaderLine(*it, name)) return it;
  return list.end();
}

std::u16string Trimmed(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlankChar(text[begin])) ++begin;
  while (end > begin && IsBlankChar(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

}  // namespace

void SetHeader(THeaderList& list, std::u16string_view name, std::u16string_view value) {
  auto it = Find(list, name);
  // Find gives a const iterator, so its position is turned into an index to reach the line for
  // writing.
  std::u16string& line =
      it == list.end() ? list.emplace_back() : list[static_cast<size_t>(it - list.begin())];
  // Written into the line that is there: a header set again before every request keeps its
  // storage.
  line.reserve(name.size() + 2 + value.size());
  line.assign(name);
  line += u": ";
  line += value;
}

void RemoveHeader(THeaderList& list, std::u16string_view name) {
  auto it = Find(list, name);
  if (it != list.end()) list.erase(it);
}

std::u16string HeaderValue(const THeaderList& list, std::u16string_view name) {
  auto it = Find(list, name);
  if (it == list.end()) return {};
  // Find accepts only lines with a colon after the name, so the search here succeeds. "Host: a:80"
  // gives "a:80".
  return Trimmed(std::u16string_view(*it).substr(it->find(u':') + 1));
}
