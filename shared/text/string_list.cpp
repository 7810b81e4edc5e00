/*
 * Splits and tests UTF-16 text and turns the command line into "name=value" entries. Both split
 * functions clear the list, check their delimiters and hand SplitAt a function that finds the next
 * delimiter. That search goes through FindWholeUnits, so half of a surrogate pair is not taken for
 * a match.
 */
#include "text/string_list.h"

#include "kx/codepage.h"
#include "kx/environment.h"
#include "kx/text.h"

std::u16string PCharToStr(const char* text) {
  if (!text) return {};
  return KxFromUtf8(std::string_view(text));
}

size_t FindWholeUnits(std::u16string_view text, std::u16string_view part, size_t from) {
  if (part.empty()) return std::u16string_view::npos;
  for (size_t at = text.find(part, from); at != std::u16string_view::npos; at = text.find(part, at + 1)) {
    const size_t end = at + part.size();
    // A match is refused when either edge would cut a pair, and the search resumes one unit later.
    // The single unit DE00 is therefore not found inside D83D DE00.
    const bool startsInsidePair = at > 0 && KxIsSurrogatePair(text[at - 1], text[at]);
    const bool endsInsidePair = end < text.size() && KxIsSurrogatePair(text[end - 1], text[end]);
    if (!startsInsidePair && !endsInsidePair) return at;
  }
  return std::u16string_view::npos;
}

namespace {

// Adds the pieces of `text`, each ended by the position `next` finds in the rest.
template <class NextDelimiter>
void SplitAt(std::u16string_view text, NextDelimiter next, StringList& list) {
  for (;;) {
    const size_t at = next(text);
    // The rest after the last delimiter is added even when empty, which is why n delimiters give n
    // + 1 pieces.
    if (at == std::u16string_view::npos) {
      list.emplace_back(text);
      return;
    }
    list.emplace_back(text.substr(0, at));
    // Skipping one unit relies on one-unit delimiters, which both callers ensure. Positions from
    // `next` count from the start of the shortened text.
    text.remove_prefix(at + 1);
  }
}

}  // namespace

void SplitString(std::u16string_view text, std::u16string_view delimiter, StringList& list) {
  list.clear();
  if (delimiter.size() != 1) return;
  SplitAt(
      text, [delimiter](std::u16string_view rest) { return FindWholeUnits(rest, delimiter); }, list);
}

void SplitStringAny(std::u16string_view text, std::u16string_view delimiters, StringList& list) {
  list.clear();
  if (delimiters.empty()) return;
  SplitAt(
      text,
      [delimiters](std::u16string_view rest) {
        size_t first = std::u16string_view::npos;
        for (size_t i = 0; i < delimiters.size(); ++i) {
          const size_t at = FindWholeUnits(rest, delimiters.substr(i, 1));
          // npos is the largest size_t, so a delimiter that is not found never replaces an earlier
          // hit.
          if (at < first) first = at;
        }
        return first;
      },
      list);
}

bool IsBlankStr(std::u16string_view text) {
  for (char16_t c : text)
    if (c != u'\t' && c != u'\n' && c != u'\r' && c != u' ') return false;
  return true;
}

bool IsSpaceChar(char16_t ch) { return (ch >= 9 && ch <= 13) || ch == 32; }

void ParseCommandLine(StringList& list) {
  list.clear();
  bool pending = false;  // the last entry waits for its value
  for (const std::u16string& argument : KxCommandLineArguments()) {
    // "-a -b x y" gives "a=" and "b=x", and "y" is dropped. A value such as "-5" opens an entry of
    // its own, but a lone "-" can be a value.
    if (argument.size() > 1 && argument[0] == u'-') {
      list.push_back(argument.substr(1) + u"=");
      pending = true;
    } else if (pending) {
      list.back() += argument;
      pending = false;
    }
  }
}
