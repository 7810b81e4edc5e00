/*
 * Turns comma text into a list and back. SplitCommaText moves one position through the text, which
 * the helpers advance by reference, and handles an entry and the comma after it in each pass.
 * JoinCommaText quotes what the splitter would otherwise break up, so that its output splits into
 * the same entries again.
 */
#include "text/comma_text.h"

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kDelimiter = u',';

bool IsBlankOrControl(char16_t c) { return c <= u' '; }

void SkipBlanks(std::u16string_view text, size_t& at) {
  while (at < text.size() && IsBlankOrControl(text[at])) ++at;
}

// A quoted entry from the quote at `at`: doubled quotes are one, the entry ends at the next single
// quote (or the end of the text).
std::u16string ReadQuoted(std::u16string_view text, size_t& at) {
  std::u16string entry;
  ++at;
  while (at < text.size()) {
    if (text[at] == kQuote) {
      if (at + 1 < text.size() && text[at + 1] == kQuote) {
        entry += kQuote;
        at += 2;
        continue;
      }
      ++at;
      break;
    }
    entry += text[at++];
  }
  return entry;
}

}  // namespace

StringList SplitCommaText(std::u16string_view text) {
  StringList entries;
  size_t at = 0;
  SkipBlanks(text, at);
  while (at < text.size()) {
    if (text[at] == kQuote) {
      entries.push_back(ReadQuoted(text, at));
    } else {
      // At a comma this takes an empty entry and moves nothing; the comma is consumed below. So
      // "a,,b" gives "a", "" and "b", while "a b" gives two entries without any comma.
      const size_t start = at;
      while (at < text.size() && !IsBlankOrControl(text[at]) && text[at] != kDelimiter) ++at;
      entries.emplace_back(text.substr(start, at - start));
    }
    SkipBlanks(text, at);
    if (at < text.size() && text[at] == kDelimiter) {
      // A comma as the very last character stands for one more, empty entry, which the loop would
      // not reach: "a," gives "a" and "".
      if (at + 1 == text.size()) entries.emplace_back();
      ++at;
      SkipBlanks(text, at);
    }
  }
  return entries;
}

std::u16string JoinCommaText(const StringList& entries) {
  // An empty text splits into no entries, so a lone empty entry has to be written as quotes to
  // survive.
  if (entries.size() == 1 && entries[0].empty()) return u"\"\"";
  std::u16string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::u16string& entry = entries[i];
    if (i > 0) text += kDelimiter;
    bool quote = false;
    for (char16_t c : entry) quote = quote || IsBlankOrControl(c) || c == kQuote || c == kDelimiter;
    if (!quote) {
      text += entry;
      continue;
    }
    text += kQuote;
    for (char16_t c : entry) {
      if (c == kQuote) text += kQuote;
      text += c;
    }
    text += kQuote;
  }
  return text;
}
