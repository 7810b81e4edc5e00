/*
 * Compares and rewrites HTML as plain text, without parsing it. SameAt is the one comparison
 * beneath the prefix and suffix tests and the replacement, so they agree on case.
 * NormalizeHtmlBody strips a frame through HtmlToFragment and puts a new one on with WrapHtmlBody;
 * text without the expected frame is only trimmed.
 */
#include "text/html_text.h"

namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameAt(std::u16string_view text, size_t at, std::u16string_view part) {
  if (at + part.size() > text.size()) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    if (LowerAscii(text[at + i]) != LowerAscii(part[i])) return false;
  }
  return true;
}

std::u16string Trimmed(std::u16string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  return std::u16string(text.substr(begin, end - begin));
}

}  // namespace

bool StartsWithText(std::u16string_view prefix, std::u16string_view text) { return SameAt(text, 0, prefix); }

bool EndsWithText(std::u16string_view suffix, std::u16string_view text) {
  // The length test comes first because the subtraction would wrap around for a suffix longer than
  // the text.
  return suffix.size() <= text.size() && SameAt(text, text.size() - suffix.size(), suffix);
}

std::u16string ReplaceAllText(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
  // An empty `from` would match at each position and advance by 0, so the loop would not end.
  if (from.empty()) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (SameAt(text, i, from)) {
      // Replacement text is not scanned again, and matches do not overlap: "aaa" with "aa"
      // replaced by "b" gives "ba".
      out.append(to);
      i += from.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::u16string HtmlToFragment(std::u16string_view text) {
  std::u16string result = Trimmed(text);
  if (!StartsWithText(u"<html>", result) || !EndsWithText(u"</html>", result)) return result;
  for (std::u16string_view tag : {u"<html>", u"<head>", u"</head>", u"</html>"}) result = ReplaceAllText(result, tag, u"");
  // Leaving the ">" out of the match keeps attributes: <body class="x"> becomes <div class="x">.
  result = ReplaceAllText(result, u"<body", u"<div");
  return ReplaceAllText(result, u"</body>", u"</div>");
}

std::u16string WrapHtmlBody(std::u16string_view text) {
  return u"<html><body>" + std::u16string(text) + u"</body></html>";
}

std::u16string NormalizeHtmlBody(std::u16string_view text) {
  std::u16string result = Trimmed(text);
  if (!StartsWithText(u"<html><body>", result) || !EndsWithText(u"</body></html>", result)) return result;
  // The old body stays as a div inside the new one: <html><body>x</body></html> becomes
  // <html><body><div>x</div></body></html>, and a further call adds another div.
  return WrapHtmlBody(Trimmed(HtmlToFragment(result)));
}
