/*
 * Masks secrets in log text and splits record text into item spans. KxRedactLogSecrets sends a
 * text through four passes: items with secret names, authorization and cookie headers, registered
 * secret values, and scrambled passwords. The first two go by the structure around a value, the
 * third by the exact value, the last by a fixed prefix. Registered values sit in one process-wide
 * list behind a mutex, and a value must be registered before the text is redacted for the third
 * pass to find it. ValueEnd, TypedPrefix and MaskedValue hold the value syntax that the item pass
 * shares with the public record functions.
 */
#include "kx/log_redaction.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "kx/log_secret_names.h"

namespace {

constexpr std::u16string_view kMask = u"***";
// Shorter values would match by chance inside ordinary words and numbers and mask much of the log.
constexpr size_t kMinSecretLength = 4;
constexpr size_t kMaxSecrets = 64;

// Guards the list returned by Secrets(); hold it for as long as the list or an element of it is in
// use.
std::mutex& SecretsLock() {
  static std::mutex lock;
  return lock;
}
std::deque<std::u16string>& Secrets() {
  static std::deque<std::u16string> secrets;
  return secrets;
}

// The hyphen counts as a name character, so "proxy-authorization" is one name and "cookie" inside
// "set-cookie" is not taken for a name of its own.
bool IsNameChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

// Changes ASCII letters only and keeps the length, so the result does not depend on the locale.
std::u16string Upper(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return upper;
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Length of a typed value's prefix "<length>:<type>:" at text[at], 0 when there is none; the
// type name is returned in type.
size_t TypedPrefix(std::u16string_view text, size_t at, std::u16string* type) {
  // For "8:ConstStr:abc" the result is 11 and the type is "CONSTSTR". A leading minus is allowed,
  // but at least one digit and one letter are required.
  size_t i = at;
  if (i < text.size() && text[i] == u'-') ++i;
  const size_t digits = i;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
  if (i == digits || i >= text.size() || text[i] != u':') return 0;
  const size_t typeStart = ++i;
  while (i < text.size() && text[i] >= u'a' && text[i] <= u'z') ++i;
  while (i < text.size() && ((text[i] >= u'A' && text[i] <= u'Z') || (text[i] >= u'a' && text[i] <= u'z'))) ++i;
  if (i == typeStart || i >= text.size() || text[i] != u':') return 0;
  if (type) *type = Upper(text.substr(typeStart, i - typeStart));
  return i + 1 - at;
}

// The end of the value that begins at text[at] (after the separator and blanks): a counted
// value \XXXXXXXX\..., a quoted one (also with escaped quotes, as in a nested record), or a
// bare one up to the next stop character.
size_t ValueEnd(std::u16string_view text, size_t at) {
  if (at >= text.size()) return at;
  // Counted form: a backslash, eight hex digits, a backslash, then that many characters. In
  // "\00000003\abc" the content starts at index 10 and the end is 13. The count lets the content
  // hold quotes and commas, and is clipped to the text because a log line may be cut short.
  if (text[at] == u'\\' && at + 9 < text.size() && text[at + 9] == u'\\' &&
      std::all_of(text.begin() + static_cast<ptrdiff_t>(at) + 1, text.begin() + static_cast<ptrdiff_t>(at) + 9,
                  IsHex)) {
    const std::u16string hex(text.substr(at + 1, 8));
    unsigned long count = 0;
    for (char16_t c : hex) count = count * 16 + static_cast<unsigned long>(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
    return std::min(text.size(), at + 10 + static_cast<size_t>(count));
  }
  // A backslash skips the character after it, so an escaped quote does not end the value. The end
  // lies past the closing quote, or at the end of the text when there is none.
  if (text[at] == u'"') {
    size_t i = at + 1;
    while (i < text.size() && text[i] != u'"') i += (text[i] == u'\\' && i + 1 < text.size()) ? 2 : 1;
    return std::min(text.size(), i + 1);
  }
  if (text[at] == u'\\' && at + 1 < text.size() && text[at + 1] == u'"') {
    const size_t close = text.find(u"\\\"", at + 2);
    return close == std::u16string_view::npos ? text.size() : close + 2;
  }
  // A stop character at the very start gives an empty value, with the end equal to at.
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

// The value's replacement: a typed value keeps its prefix; quotes stay around a quoted value.
std::u16string MaskedValue(std::u16string_view value) {
  std::u16string_view inner = value;
  std::u16string open, close;
  if (inner.size() >= 2 && inner.front() == u'"' && inner.back() == u'"') {
    inner = inner.substr(1, inner.size() - 2);
    open = close = u"\"";
  } else if (inner.size() >= 10 && inner[0] == u'\\' && inner[9] == u'\\') {
    // Drops the count along with the content, since it would not match the length of the mask.
    inner = inner.substr(10);
  }
  const size_t prefix = TypedPrefix(inner, 0, nullptr);
  // With the quotes handled above, "8:ConstStr:abc" in quotes becomes "8:ConstStr:***" in quotes.
  return open + std::u16string(inner.substr(0, prefix)) + std::u16string(kMask) + close;
}

// Item values of secret names ("NAME: value", "\"NAME\":value", "NAME=value") and the typed
// session text of item "4".
std::u16string RedactItems(std::u16string_view text) {
  // Looks for each separator, then reads the name backwards and the value forwards from it. With a
  // secret name, "NAME: abc, X: 1" has its separator at 4 and its value from 6 to 9, and becomes
  // "NAME: ***, X: 1". Everything before copied is already in out, and the backward scans stop
  // there so that they do not read into a masked value.
  std::u16string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u':' && c != u'=') continue;
    // The name before the separator, skipping blanks and a closing quote (escaped or not).
    size_t end = i;
    while (end > copied && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    if (end > copied && text[end - 1] == u'"') {
      --end;
      if (end > copied && text[end - 1] == u'\\') --end;
    }
    size_t begin = end;
    while (begin > copied && IsNameChar(text[begin - 1])) --begin;
    if (begin == end) continue;
    // The name must start the text or follow a delimiter; otherwise it is the tail of some longer
    // word and is skipped.
    if (begin > 0 && !(text[begin - 1] == u' ' || text[begin - 1] == u'\t' || text[begin - 1] == u'\n' ||
                       text[begin - 1] == u'\r' || text[begin - 1] == u'{' || text[begin - 1] == u',' ||
                       text[begin - 1] == u'"' || text[begin - 1] == u'\\' || text[begin - 1] == u'(' ||
                       text[begin - 1] == u';' || text[begin - 1] == u'&' || text[begin - 1] == u'?' ||
                       text[begin - 1] == u'['))
      continue;
    const std::u16string_view name = text.substr(begin, end - begin);
    size_t valueStart = i + 1;
    while (valueStart < text.size() && (text[valueStart] == u' ' || text[valueStart] == u'\t')) ++valueStart;
    const size_t valueEnd = ValueEnd(text, valueStart);
    bool secret = KxIsLogSecretName(name);
    // Item "4" is no secret by name. It counts as one only when its value carries the CONSTSTR
    // type, so the opening quote or count is stripped first to reach the prefix.
    if (!secret && name == u"4" && c == u':') {
      std::u16string_view value = text.substr(valueStart, valueEnd - valueStart);
      if (!value.empty() && value.front() == u'"') value.remove_prefix(1);
      else if (value.size() >= 10 && value[0] == u'\\' && value[9] == u'\\') value.remove_prefix(10);
      std::u16string type;
      secret = TypedPrefix(value, 0, &type) != 0 && type == u"CONSTSTR";
    }
    // A value that is not secret is not skipped as a whole: the scan goes on inside it, so items
    // of a nested record are still examined.
    if (!secret || valueEnd == valueStart) continue;
    out.append(text.substr(copied, valueStart - copied));
    out.append(MaskedValue(text.substr(valueStart, valueEnd - valueStart)));
    copied = valueEnd;
    // The loop's ++i then resumes at valueEnd, so separators inside the masked value are not
    // looked at.
    i = valueEnd - 1;
  }
  out.append(text.substr(copied));
  return out;
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && Upper(text.substr(0, prefix.size())) == Upper(prefix);
}

// One header line: Authorization values masked, cookie values masked.
std::u16string RedactHeaderLine(std::u16string_view line) {
  // Expects a line without its line break. "Authorization: Basic abc" becomes "Authorization:
  // Basic ***"; other header names return the line unchanged.
  size_t lead = 0;
  while (lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t')) ++lead;
  const std::u16string_view body = line.substr(lead);
  const size_t colon = body.find(u':');
  if (colon == std::u16string_view::npos) return std::u16string(line);
  std::u16string name = Upper(body.substr(0, colon));
  while (!name.empty() && name.back() == u' ') name.pop_back();
  const std::u16string head(line.substr(0, lead + colon + 1));
  if (name == u"AUTHORIZATION" || name == u"PROXY-AUTHORIZATION") {
    // The scheme may stay; the credentials never.
    std::u16string_view value = body.substr(colon + 1);
    size_t s = 0;
    while (s < value.size() && value[s] == u' ') ++s;
    size_t word = s;
    while (word < value.size() && value[word] != u' ') ++word;
    // A first word followed by a space is taken for the scheme and kept. A lone word may itself be
    // the credential, so it is masked.
    if (word < value.size()) return head + std::u16string(value.substr(0, word)) + u" " + std::u16string(kMask);
    return head + u" " + std::u16string(kMask);
  }
  if (name == u"COOKIE" || name == u"SET-COOKIE" || name == u"SET-COOKIE2") {
    // A Cookie header holds a secret in each pair: "a=b; c=d" becomes "a=***; c=***". In a
    // Set-Cookie header only the first pair is the cookie, and attributes such as Path stay
    // readable.
    const bool request = name == u"COOKIE";
    std::u16string out = head;
    const std::u16string_view value = body.substr(colon + 1);
    size_t pos = 0;
    bool first = true;
    while (pos <= value.size()) {
      size_t next = value.find(u';', pos);
      if (next == std::u16string_view::npos) next = value.size();
      const std::u16string_view pair = value.substr(pos, next - pos);
      const size_t eq = pair.find(u'=');
      if ((request || first) && eq != std::u16string_view::npos)
        out.append(pair.substr(0, eq + 1)).append(kMask);
      else
        out.append(pair);
      first = false;
      if (next == value.size()) break;
      out.push_back(u';');
      pos = next + 1;
    }
    return out;
  }
  return std::u16string(line);
}

std::u16string RedactHeaders(std::u16string_view text) {
  if (text.find(u':') == std::u16string_view::npos) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Handles one line at a time and puts the original CR and LF back, so the line structure of the
  // text is unchanged.
  while (pos <= text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = text.substr(pos, end - pos);
    bool cr = !line.empty() && line.back() == u'\r';
    if (cr) line.remove_suffix(1);
    // A header may follow other text on the same line ("... headers: Cookie: a=b").
    size_t at = std::u16string_view::npos;
    // Finds the earliest header name in the line; the order of the four names does not matter
    // because of the min below. The name must be followed by a colon, a blank, or the 2 of
    // "set-cookie2".
    for (std::u16string_view h : {u"proxy-authorization", u"authorization", u"set-cookie", u"cookie"}) {
      for (size_t k = 0; k + h.size() <= line.size(); ++k) {
        if (StartsWithIgnoringCase(line.substr(k), h) && (k == 0 || !IsNameChar(line[k - 1])) &&
            (k + h.size() < line.size()) &&
            (line[k + h.size()] == u':' || line[k + h.size()] == u' ' || line[k + h.size()] == u'2')) {
          at = std::min(at, k);
          break;
        }
      }
    }
    if (at == std::u16string_view::npos)
      out.append(line);
    else
      out.append(line.substr(0, at)).append(RedactHeaderLine(line.substr(at)));
    if (cr) out.push_back(u'\r');
    if (end == text.size()) break;
    out.push_back(u'\n');
    pos = end + 1;
  }
  return out;
}

std::u16string RedactRegistered(std::u16string text) {
  std::lock_guard<std::mutex> hold(SecretsLock());
  // Entries are never empty, since registration refuses short values; an empty one would match at
  // every position without end.
  for (const std::u16string& secret : Secrets()) {
    size_t at = 0;
    while ((at = text.find(secret, at)) != std::u16string::npos) {
      text.replace(at, secret.size(), kMask);
      // Steps over the mask just written, so it is not searched again and the loop moves forward.
      at += kMask.size();
    }
  }
  return text;
}

// Scrambled passwords travel as bare request values (no item name tells them): "OBFUSCATED"
// followed by decimal numbers each ended by "!". Their numbers are masked wherever they stand.
std::u16string RedactScrambledPasswords(std::u16string text) {
  static constexpr std::u16string_view kPrefix = u"OBFUSCATED";
  size_t at = 0;
  while ((at = text.find(kPrefix, at)) != std::u16string::npos) {
    const size_t begin = at + kPrefix.size();
    size_t end = begin;
    for (;;) {
      size_t digits = end;
      while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9') ++digits;
      if (digits == end || digits >= text.size() || text[digits] != u'!') break;
      end = digits + 1;
    }
    if (end > begin) text.replace(begin, end - begin, kMask);
    at = begin;
  }
  return text;
}

}  // namespace

// Walks the items of the first record in the text and returns each name with the start and end
// offsets of its value in the whole text. For {A:1,B:22} these are 3 to 4 and 7 to 9. Text that
// breaks off or stops looking like a record yields the items found so far, and closed becomes true
// only when the closing brace is reached.
std::vector<KxRecordItemSpan> KxRecordItemSpans(std::u16string_view text, bool* closed) {
  std::vector<KxRecordItemSpan> items;
  if (closed) *closed = false;
  size_t at = text.find(u'{');
  if (at == std::u16string_view::npos) return items;
  const auto skipBlanks = [&] {
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\r' || text[at] == u'\n')) ++at;
  };
  ++at;
  for (;;) {
    skipBlanks();
    if (at >= text.size()) return items;
    if (text[at] == u'}') {
      if (closed) *closed = true;
      return items;
    }
    if (text[at] == u',') {
      ++at;
      continue;
    }
    // The name: quoted, or bare up to the separator.
    size_t nameBegin = at, nameEnd = at;
    if (text[at] == u'"') {
      nameBegin = ++at;
      while (at < text.size() && text[at] != u'"') ++at;
      nameEnd = at;
      if (at < text.size()) ++at;
    } else {
      while (at < text.size() && text[at] != u':' && text[at] != u',' && text[at] != u'{' && text[at] != u'}' &&
             text[at] != u'\r' && text[at] != u'\n' && text[at] != u'\t')
        ++at;
      nameEnd = at;
      while (nameEnd > nameBegin && text[nameEnd - 1] == u' ') --nameEnd;
    }
    skipBlanks();
    if (at >= text.size() || text[at] != u':') return items;  // no record item form: stop here
    ++at;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
    const size_t valueEnd = ValueEnd(text, at);
    items.push_back({text.substr(nameBegin, nameEnd - nameBegin), at, valueEnd});
    // A value starting with an inner brace, for example, has an empty span. The item is kept, but
    // the walk ends rather than descend into the nested record.
    if (valueEnd == at && at < text.size() && text[at] != u',' && text[at] != u'}') return items;
    at = valueEnd;
  }
}

std::u16string KxMaskedRecordValue(std::u16string_view value) { return MaskedValue(value); }

// Strips the quotes or count and then the typed prefix, so "8:ConstStr:abc" gives "abc". The
// result is a view into the argument and lives no longer than its text.
std::u16string_view KxRecordValueContent(std::u16string_view value) {
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') value = value.substr(1, value.size() - 2);
  else if (!value.empty() && value.front() == u'"') value.remove_prefix(1);  // cut inside the quotes
  else if (value.size() >= 10 && value[0] == u'\\' && value[9] == u'\\') value.remove_prefix(10);
  return value.substr(TypedPrefix(value, 0, nullptr));
}

std::u16string KxRedactLogSecrets(std::u16string_view text) {
  return RedactScrambledPasswords(RedactRegistered(RedactHeaders(RedactItems(text))));
}

// Registering a value again does not renew its place in the queue. When a 65th value arrives, the
// oldest drops out and is no longer masked.
void KxRegisterLogSecret(std::u16string_view secret) {
  if (secret.size() < kMinSecretLength) return;
  std::lock_guard<std::mutex> hold(SecretsLock());
  auto& secrets = Secrets();
  if (std::find(secrets.begin(), secrets.end(), secret) != secrets.end()) return;
  secrets.emplace_back(secret);
  if (secrets.size() > kMaxSecrets) secrets.pop_front();
}

// Needs the exact value, including case; an unknown one changes nothing.
void KxForgetLogSecret(std::u16string_view secret) {
  std::lock_guard<std::mutex> hold(SecretsLock());
  auto& secrets = Secrets();
  secrets.erase(std::remove(secrets.begin(), secrets.end(), secret), secrets.end());
}
