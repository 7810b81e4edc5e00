#include "runtime/log/log_redaction.h"

#include <algorithm>
#include <cstddef>

namespace Global {

namespace {

constexpr std::u16string_view kMask = u"***";

bool IsNameChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

std::u16string Upper(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return upper;
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The length of a typed value's prefix "<length>:<type>:" at the start of text, 0 without one.
size_t TypedPrefix(std::u16string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == u'-') ++i;
  const size_t digits = i;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
  if (i == digits || i >= text.size() || text[i] != u':') return 0;
  const size_t typeStart = ++i;
  while (i < text.size() && ((text[i] >= u'A' && text[i] <= u'Z') || (text[i] >= u'a' && text[i] <= u'z'))) ++i;
  if (i == typeStart || i >= text.size() || text[i] != u':') return 0;
  return i + 1;
}

// Whether a counted value "\XXXXXXXX\" (eight hexadecimal digits of its length) begins at text[at].
bool IsCountedValue(std::u16string_view text, size_t at) {
  return at + 9 < text.size() && text[at] == u'\\' && text[at + 9] == u'\\' &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at) + 1, text.begin() + static_cast<std::ptrdiff_t>(at) + 9,
                     IsHex);
}

// The end of the value that begins at text[at]: a counted value, a quoted one (escaped quotes
// inside, as in a nested record), or a bare one up to the next stop character.
size_t ValueEnd(std::u16string_view text, size_t at) {
  if (at >= text.size()) return at;
  if (IsCountedValue(text, at)) {
    size_t count = 0;
    for (size_t i = at + 1; i < at + 9; ++i) {
      const char16_t c = text[i];
      count = count * 16 + static_cast<size_t>(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
    }
    return std::min(text.size(), at + 10 + count);
  }
  if (text[at] == u'"') {
    size_t i = at + 1;
    while (i < text.size() && text[i] != u'"') i += (text[i] == u'\\' && i + 1 < text.size()) ? 2 : 1;
    return std::min(text.size(), i + 1);
  }
  if (text[at] == u'\\' && at + 1 < text.size() && text[at + 1] == u'"') {
    const size_t close = text.find(u"\\\"", at + 2);
    return close == std::u16string_view::npos ? text.size() : close + 2;
  }
  size_t i = at;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u',' || c == u'}' || c == u'{' || c == u'\r' || c == u'\n' || c == u'\t' || c == u' ' || c == u';' ||
        c == u'&' || c == u'"')
      break;
    ++i;
  }
  return i;
}

// The value's replacement: quotes stay around a quoted value, a typed value keeps its prefix.
std::u16string MaskedValue(std::u16string_view value) {
  std::u16string_view inner = value;
  std::u16string quote;
  if (inner.size() >= 2 && inner.front() == u'"' && inner.back() == u'"') {
    inner = inner.substr(1, inner.size() - 2);
    quote = u"\"";
  } else if (IsCountedValue(inner, 0)) {
    inner = inner.substr(10);
  }
  return quote + std::u16string(inner.substr(0, TypedPrefix(inner))) + std::u16string(kMask) + quote;
}

bool StartsName(char16_t before) {
  return before == u' ' || before == u'\t' || before == u'\n' || before == u'\r' || before == u'{' ||
         before == u',' || before == u'"' || before == u'\\' || before == u'(' || before == u';' || before == u'&' ||
         before == u'?' || before == u'[';
}

}  // namespace

bool IsLogSecretName(std::u16string_view name) {
  const std::u16string upper = Upper(name);
  return upper.find(u"PASSW") != std::u16string::npos || upper.find(u"PSWRD") != std::u16string::npos ||
         upper == u"US_DOM_AUTH" || upper.find(u"SESSION_KEY") != std::u16string::npos ||
         upper.find(u"LS_KEY") != std::u16string::npos || upper.find(u"AUTHENTICATION_TOKEN") != std::u16string::npos ||
         upper == u"SSPR_CIPHER";
}

std::u16string MaskLogSecrets(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u':' && text[i] != u'=') continue;
    // The name before the separator, skipping blanks and a closing quote (escaped or not).
    size_t end = i;
    while (end > copied && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    if (end > copied && text[end - 1] == u'"') {
      --end;
      if (end > copied && text[end - 1] == u'\\') --end;
    }
    size_t begin = end;
    while (begin > copied && IsNameChar(text[begin - 1])) --begin;
    if (begin == end || (begin > 0 && !StartsName(text[begin - 1]))) continue;
    if (!IsLogSecretName(text.substr(begin, end - begin))) continue;
    size_t valueStart = i + 1;
    while (valueStart < text.size() && (text[valueStart] == u' ' || text[valueStart] == u'\t')) ++valueStart;
    const size_t valueEnd = ValueEnd(text, valueStart);
    if (valueEnd == valueStart) continue;
    out.append(text.substr(copied, valueStart - copied));
    out.append(MaskedValue(text.substr(valueStart, valueEnd - valueStart)));
    copied = valueEnd;
    i = valueEnd - 1;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace Global
