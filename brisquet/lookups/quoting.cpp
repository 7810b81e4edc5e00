/*
 * Turns raw values into pieces of filter conditions and SQL texts: the first two functions rewrite
 * the value, while SqlIdentifier returns it unchanged or throws.
 */
#include "lookups/quoting.h"

#include "text/exceptions.h"

std::u16string FilterValueQuoted(std::u16string_view text, char16_t quote) {
  if (text.find(quote) == std::u16string_view::npos && text.find(u'\\') == std::u16string_view::npos) {
    return quote + std::u16string(text) + quote;
  }
  // From here on the quote argument no longer counts: a"b becomes "a\"b" whichever quote was asked
  // for.
  std::u16string escaped = u"\"";
  for (char16_t ch : text) {
    if (ch == u'\\' || ch == u'"') escaped += u'\\';
    escaped += ch;
  }
  return escaped + u"\"";
}

std::u16string SqlText(std::u16string_view value) {
  std::u16string text = u"'";
  for (char16_t ch : value) {
    text += ch;
    // O'Neil becomes 'O''Neil'.
    if (ch == u'\'') text += u'\'';
  }
  return text + u"'";
}

std::u16string SqlIdentifier(std::u16string_view name) {
  const auto allowed = [](char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u'_';
  };
  // An empty name fails too.
  bool valid = !name.empty();
  for (char16_t ch : name) valid = valid && allowed(ch);
  if (!valid) throw Exception(u"Invalid field name: " + std::u16string(name));
  return std::u16string(name);
}
