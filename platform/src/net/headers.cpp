/*
 * Keeps the headers of a request and of a response, and answers queries on both. Request headers
 * are edited as text lines, all or nothing, while a response head is parsed once from its raw
 * lines and then only read. Both store spans into one text, so growth or a move of that text
 * leaves them valid. A query first yields UTF-16 text, which WriteQueryResult then copies into the
 * caller's buffer; WriteRawHead goes there directly for raw heads. Results are error codes, with 0
 * for success.
 */
#include "headers.h"

#include <cstring>

#include "kx/codepage.h"
#include "kx/text.h"
#include "kx/winhttp.h"

namespace kxnet {
namespace {

// Accepts visible ASCII except the separators listed, so "X-Id" passes while "X Id" and any name
// with a non-ASCII character fail.
bool IsTokenChar(char16_t c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case u'(': case u')': case u'<': case u'>': case u'@': case u',': case u';': case u':':
    case u'\\': case u'"': case u'/': case u'[': case u']': case u'?': case u'=': case u'{': case u'}':
      return false;
    default:
      return true;
  }
}

// Strips spaces and tabs only. The result is a view into the same text, which lets Parse turn its
// data pointer into an offset.
template <class View>
View Trim(View text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The header name of each query level that names one field.
const char* FieldOfLevel(DWORD level) {
  // The position in this array is the query level, so the order must not change: Content-Type is
  // 1, Connection is 23. The null entries hold the places of levels that name no single field, and
  // callers treat them like an unknown level.
  static const char* const kNames[] = {
      "MIME-Version", "Content-Type", "Content-Transfer-Encoding", "Content-ID", "Content-Description",
      "Content-Length", "Content-Language", "Allow", "Public", "Date", "Expires", "Last-Modified", "Message-ID",
      "URI", "Derived-From", "Cost", "Link", "Pragma", nullptr, nullptr, nullptr, nullptr, nullptr, "Connection",
      "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Authorization", "Content-Encoding",
      "Forwarded", "From", "If-Modified-Since", "Location", "Orig-URI", "Referer", "Retry-After", "Server",
      "Title", "User-Agent", "WWW-Authenticate", "Proxy-Authenticate", "Accept-Ranges", "Set-Cookie", "Cookie"};
  if (level < sizeof(kNames) / sizeof(kNames[0])) return kNames[level];
  return nullptr;
}

// A null index means the first occurrence. The index moves on only after a hit: with two values,
// index 1 gives the second and becomes 2, and the next call reports not found and leaves it at 2.
// A caller can thus loop until the error.
DWORD PickOccurrence(const std::vector<std::u16string>& values, DWORD* index, std::u16string& text) {
  DWORD wanted = index ? *index : 0;
  if (wanted >= values.size()) return ERROR_WINHTTP_HEADER_NOT_FOUND;
  text = values[wanted];
  if (index) ++*index;
  return 0;
}

}  // namespace

// Folds ASCII letters only; bytes from 0x80 up must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x == y) continue;
    if (x < 0x80 && y < 0x80) {  // header names nearly always: no table needed
      if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
      if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
      if (x != y) return false;
      continue;
    }
    // Reached only when the characters differ and at least one of them is outside ASCII.
    if (KxCharLower(x) != KxCharLower(y)) return false;
  }
  return true;
}

std::u16string HeaderText(std::string_view bytes) {
  // ASCII, nearly every header, widens as it is; other valid UTF-8 round-trips; anything else
  // is taken byte by byte (ISO 8859-1).
  std::u16string text(bytes.size(), u'\0');
  bool ascii = true;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    ascii = ascii && c < 0x80;
    text[i] = c;
  }
  if (ascii) return text;
  text = KxFromUtf8(bytes);
  // Bytes that are not valid UTF-8 do not come back the same. A lone 0xE9, for example, fails here
  // and becomes U+00E9 below.
  if (KxToUtf8(text) == bytes) return text;
  text.clear();
  for (unsigned char c : bytes) text.push_back(c);
  return text;
}

// Returns an offset and a length rather than a view, because a later append may reallocate the
// text.
RequestHeaders::Span RequestHeaders::Append(std::u16string_view part) {
  Span span{text_.size(), part.size()};
  text_.append(part);
  return span;
}

// Finds the first line of that name. The pointer holds only until a line is added or removed.
RequestHeaders::Entry* RequestHeaders::FindEntry(std::u16string_view name) {
  for (Entry& entry : lines_)
    if (EqualsNoCase(Part(entry.name), name)) return &entry;
  return nullptr;
}

std::optional<std::u16string_view> RequestHeaders::Find(std::u16string_view name) const {
  for (const Entry& entry : lines_)
    if (EqualsNoCase(Part(entry.name), name)) return Part(entry.value);
  return std::nullopt;
}

// The modifiers are tried in a fixed order: replace, add if new, coalesce, then a plain add, which
// allows duplicates. An earlier one wins when several are set.
DWORD RequestHeaders::AddLine(std::u16string_view name, std::u16string_view value, DWORD modifiers) {
  Entry* existing = FindEntry(name);
  if (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
    if (!existing) {
      // Without the add flag a missing header is an error, except for an empty value: that asks
      // for a removal, and there is nothing to remove.
      if (!(modifiers & WINHTTP_ADDREQ_FLAG_ADD)) return value.empty() ? 0 : ERROR_WINHTTP_HEADER_NOT_FOUND;
      if (!value.empty()) lines_.push_back({Append(name), Append(value)});
      return 0;
    }
    // An empty value removes every line of this name; any other value changes the first one only.
    // The old value stays in the text as unused characters until DropUnusedText.
    if (value.empty()) {
      std::erase_if(lines_, [&](const Entry& entry) { return EqualsNoCase(Part(entry.name), name); });
    } else {
      existing->value = Append(value);
    }
    return 0;
  }
  if (modifiers & WINHTTP_ADDREQ_FLAG_ADD_IF_NEW) {
    if (existing) return ERROR_WINHTTP_HEADER_ALREADY_EXISTS;
    lines_.push_back({Append(name), Append(value)});
    return 0;
  }
  DWORD coalesce = modifiers & (WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA | WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON);
  if (coalesce && existing) {
    if (value.empty()) return 0;
    // An empty old value is simply replaced, so the result does not begin with a separator.
    if (existing->value.size == 0) {
      existing->value = Append(value);
      return 0;
    }
    // The joined value is written anew at the end; the parts may lie anywhere in the text.
    const Span old = existing->value;
    // The semicolon wins when both flags are set.
    const std::u16string_view separator = (coalesce & WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON) ? u"; " : u", ";
    const size_t start = text_.size();
    text_.append(text_, old.start, old.size);
    text_.append(separator);
    text_.append(value);
    // Joining "b" to "a" with a comma appends "a, b", so the span covers 4 characters and the old
    // "a" is left unused.
    existing->value = {start, text_.size() - start};
    return 0;
  }
  lines_.push_back({Append(name), Append(value)});
  return 0;
}

// Rebuilds the text from the live spans once replaced and joined values have left too much behind.
// With 100 characters in use, nothing happens up to 456; the slack keeps small edits from copying
// the text each time.
void RequestHeaders::DropUnusedText() {
  size_t used = 0;
  for (const Entry& entry : lines_) used += entry.name.size + entry.value.size;
  if (text_.size() <= 2 * used + 256) return;
  std::u16string kept;
  kept.reserve(used);
  for (Entry& entry : lines_)
    for (Span* span : {&entry.name, &entry.value}) {
      const size_t start = kept.size();
      kept.append(text_, span->start, span->size);
      *span = {start, span->size};
    }
  text_ = std::move(kept);
}

// Applies one or more header lines with the same modifiers. CR and LF each end a line, so a CRLF
// pair yields an empty line, which is skipped. The first bad line or failed edit undoes the lines
// before it too.
DWORD RequestHeaders::Add(std::u16string_view text, DWORD modifiers) {
  // Edits only append to the text, so cutting it back and restoring the entries undoes them.
  const size_t saved_text = text_.size();
  text_.reserve(saved_text + text.size());  // the names and values are at most the text given
  std::vector<Entry> saved;
  // With no lines yet there is nothing to copy: undo then restores the empty list from the empty
  // `saved`.
  if (!lines_.empty()) {
    saved = lines_;
  } else {
    lines_.reserve(8);
  }
  auto undo = [&](DWORD error) {
    lines_ = std::move(saved);
    text_.resize(saved_text);
    return error;
  };
  size_t start = 0;
  bool any = false;
  // The bound is inclusive because text ending in a line break leaves start equal to the size,
  // which gives one last empty line and then the break.
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    std::u16string_view line = text.substr(start, end - start);
    start = end + 1;
    if (Trim(line).empty()) {
      if (end == text.size()) break;
      continue;
    }
    size_t colon = line.find(u':');
    std::u16string_view name = colon == std::u16string_view::npos ? line : Trim(line.substr(0, colon));
    bool valid = colon != std::u16string_view::npos && !name.empty();
    for (char16_t c : name) valid = valid && IsTokenChar(c);
    if (!valid) return undo(ERROR_WINHTTP_INVALID_HEADER);
    // The colon is known to exist here, so colon + 1 is a real position; the value may be empty.
    if (DWORD error = AddLine(name, Trim(line.substr(colon + 1)), modifiers)) return undo(error);
    any = true;
    if (end == text.size()) break;
  }
  // Empty text, or blank lines alone, counts as a bad argument rather than as success.
  if (!any) return undo(ERROR_INVALID_PARAMETER);
  // Runs only after success: compacting moves the text, and undo relies on the old part staying
  // where it was.
  DropUnusedText();
  return 0;
}

void HeaderBlock::Clear() {
  text_.clear();
  lines_.clear();
}

void HeaderBlock::Add(std::string_view line) {
  if (lines_.empty()) {
    // Room for a usual head at once rather than growing line by line.
    text_.reserve(512);
    lines_.reserve(16);
  }
  // The offset is taken before the append, so it marks where this line begins.
  lines_.push_back({text_.size(), line.size()});
  text_.append(line);
}

// Needs at least one line already added, since back() on an empty vector is undefined.
void HeaderBlock::ExtendLast(std::string_view more) {
  text_.append(more);  // the last line ends the text
  lines_.back().size += more.size();
}

// Returns false before changing any member, so a rejected block leaves the previous head in place.
// The prefix test is case-sensitive, and the status code must be exactly three digits.
bool ResponseHead::Parse(HeaderBlock raw) {
  if (raw.empty() || !raw.Line(0).starts_with("HTTP/")) return false;
  const std::string_view status_line = raw.Line(0);
  size_t space = status_line.find(' ');
  if (space == std::string_view::npos) return false;
  size_t code_end = status_line.find(' ', space + 1);
  // For "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the code is the 3 characters from
  // 9 and the reason is "Not Found". "HTTP/2 200" has no second space: the code runs to the end
  // and the reason is empty.
  std::string_view code =
      status_line.substr(space + 1, code_end == std::string_view::npos ? std::string_view::npos : code_end - space - 1);
  if (code.size() != 3 || code.find_first_not_of("0123456789") != std::string_view::npos) return false;
  version = status_line.substr(0, space);
  status = static_cast<DWORD>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
  reason = code_end == std::string_view::npos ? std::string_view() : status_line.substr(code_end + 1);
  fields_.clear();
  fields_.reserve(raw.size() - 1);
  for (size_t i = 1; i < raw.size(); ++i) {
    const std::string_view line = raw.Line(i);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;  // not a field: kept in the raw text only
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    const char* base = raw.text().data();  // spans, not pointers: the text moves below
    fields_.push_back({{static_cast<size_t>(name.data() - base), name.size()},
                       {static_cast<size_t>(value.data() - base), value.size()}});
  }
  ascii = true;
  // Worked out once over the whole text, so that raw queries can skip the UTF-8 conversion.
  for (char c : raw.text()) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  lines = std::move(raw);
  return true;
}

// Returns copies in the order received, one for each matching line; empty when the field is
// absent.
std::vector<std::string> ResponseHead::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (size_t i = 0; i < fields_.size(); ++i)
    if (EqualsNoCase(FieldName(i), name)) values.emplace_back(FieldValue(i));
  return values;
}

// The index counts only for named fields; the version, status and raw levels neither read nor
// advance it.
DWORD QueryResponseHeader(const ResponseHead& head, DWORD level, const char16_t* custom_name, DWORD* index,
                          std::u16string& text) {
  switch (level) {
    case WINHTTP_QUERY_VERSION:
      text = HeaderText(head.version);
      return 0;
    case WINHTTP_QUERY_STATUS_CODE:
      text = KxFromUtf8(std::to_string(head.status));
      return 0;
    case WINHTTP_QUERY_STATUS_TEXT:
      text = HeaderText(head.reason);
      return 0;
    case WINHTTP_QUERY_RAW_HEADERS_CRLF:
    case WINHTTP_QUERY_RAW_HEADERS: {
      // The length is given because a view made from the plain literal "\0" would be empty.
      const std::string_view separator = level == WINHTTP_QUERY_RAW_HEADERS ? std::string_view("\0", 1) : "\r\n";
      // One separator follows each line and one more closes the block: two lines of 30 bytes in
      // all with CRLF need 30 + 3 * 2 = 36.
      const size_t size = head.lines.text().size() + (head.lines.size() + 1) * separator.size();
      if (head.ascii) {
        // Every byte widens as it is, so the text is written straight in.
        text.clear();
        text.reserve(size);
        for (size_t i = 0; i < head.lines.size(); ++i) {
          for (char c : head.lines.Line(i)) text.push_back(static_cast<unsigned char>(c));
          for (char c : separator) text.push_back(static_cast<unsigned char>(c));
        }
        for (char c : separator) text.push_back(static_cast<unsigned char>(c));
        return 0;
      }
      std::string joined;
      joined.reserve(size);
      for (size_t i = 0; i < head.lines.size(); ++i) {
        joined += head.lines.Line(i);
        joined += separator;
      }
      joined += separator;
      // Converted as a whole, so a single byte sequence that is not UTF-8 makes the entire block
      // widen byte by byte.
      text = HeaderText(joined);
      return 0;
    }
    case WINHTTP_QUERY_REQUEST_METHOD:
      return ERROR_WINHTTP_INVALID_QUERY_REQUEST;
    default:
      break;
  }
  std::string custom;
  std::string_view name;
  if (level == WINHTTP_QUERY_CUSTOM) {
    if (!custom_name || !*custom_name) return ERROR_INVALID_PARAMETER;
    custom = KxToUtf8(custom_name);
    name = custom;
  } else if (const char* field = FieldOfLevel(level)) {
    name = field;
  } else {
    return ERROR_WINHTTP_INVALID_QUERY_REQUEST;
  }
  // The occurrence asked for, without collecting the others.
  DWORD wanted = index ? *index : 0;
  for (size_t i = 0; i < head.FieldCount(); ++i) {
    if (!EqualsNoCase(head.FieldName(i), name)) continue;
    // With index 1, the first match lowers the count to 0 and is skipped, and the second is
    // returned, leaving the index at 2. The count wraps on the match that is returned, where it is
    // no longer used.
    if (wanted-- > 0) continue;
    text = HeaderText(head.FieldValue(i));
    if (index) ++*index;
    return 0;
  }
  return ERROR_WINHTTP_HEADER_NOT_FOUND;
}

DWORD QueryRequestHeader(const RequestHeaders& headers, std::u16string_view verb, DWORD level,
                         const char16_t* custom_name, DWORD* index, std::u16string& text) {
  if (level == WINHTTP_QUERY_REQUEST_METHOD) {
    text = verb;
    return 0;
  }
  if (level == WINHTTP_QUERY_RAW_HEADERS_CRLF) {
    text.clear();
    for (size_t i = 0; i < headers.size(); ++i) {
      const HeaderLine line = headers.Line(i);
      text.append(line.name).append(u": ").append(line.value).append(u"\r\n");
    }
    // The closing blank line is written even without headers, so the text is then just CRLF. No
    // request line is included.
    text += u"\r\n";
    return 0;
  }
  std::u16string name;
  if (level == WINHTTP_QUERY_CUSTOM) {
    if (!custom_name || !*custom_name) return ERROR_INVALID_PARAMETER;
    name = custom_name;
  } else if (const char* field = FieldOfLevel(level)) {
    name = KxFromUtf8(field);
  } else {
    return ERROR_WINHTTP_INVALID_QUERY_REQUEST;
  }
  std::vector<std::u16string> values;
  for (size_t i = 0; i < headers.size(); ++i)
    if (const HeaderLine line = headers.Line(i); EqualsNoCase(line.name, name)) values.emplace_back(line.value);
  return PickOccurrence(values, index, text);
}

// Widens each byte as it is, so the result equals that of QueryResponseHeader only for a head
// whose `ascii` is true. The length pointer must not be null, as it is written in every case.
DWORD WriteRawHead(const ResponseHead& head, DWORD level, void* buffer, DWORD* buffer_length) {
  const std::string_view separator = level == WINHTTP_QUERY_RAW_HEADERS ? std::string_view("\0", 1) : "\r\n";
  const size_t characters = head.lines.text().size() + (head.lines.size() + 1) * separator.size();
  // Lengths are in bytes. "HTTP/1.1 200 OK" alone with CRLF has 15 + 2 * 2 = 19 characters, so 40
  // bytes are needed with the ending NUL, and 38 are reported on success.
  const DWORD needed = static_cast<DWORD>((characters + 1) * sizeof(char16_t));
  if (!buffer || *buffer_length < needed) {
    *buffer_length = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  auto* out = static_cast<unsigned char*>(buffer);  // the caller's buffer need not be aligned
  auto put = [&out](std::string_view bytes) {
    for (char c : bytes) {
      const char16_t wide = static_cast<unsigned char>(c);
      std::memcpy(out, &wide, sizeof wide);
      out += sizeof wide;
    }
  };
  for (size_t i = 0; i < head.lines.size(); ++i) {
    put(head.lines.Line(i));
    put(separator);
  }
  put(separator);
  put(std::string_view("\0", 1));
  *buffer_length = needed - sizeof(char16_t);
  return 0;
}

// Like WriteRawHead, reports the size with the NUL when the buffer is too small and without it on
// success. A null buffer is therefore a way to ask for the size.
DWORD WriteQueryResult(const std::u16string& text, bool as_number, void* buffer, DWORD* buffer_length) {
  if (!buffer_length) return ERROR_INVALID_PARAMETER;
  if (as_number) {
    std::u16string_view digits = Trim(std::u16string_view(text));
    // Ten digits are enough for any 32-bit value and cannot overflow the 64-bit sum. 4294967295
    // passes and 4294967296 fails the check below; leading zeros count as digits.
    if (digits.empty() || digits.size() > 10) return ERROR_INVALID_DATA;
    uint64_t value = 0;
    for (char16_t c : digits) {
      if (c < u'0' || c > u'9') return ERROR_INVALID_DATA;
      value = value * 10 + (c - u'0');
    }
    if (value > 0xFFFFFFFFu) return ERROR_INVALID_DATA;
    if (!buffer || *buffer_length < sizeof(DWORD)) {
      *buffer_length = sizeof(DWORD);
      return ERROR_INSUFFICIENT_BUFFER;
    }
    DWORD number = static_cast<DWORD>(value);
    // Copied bytewise, so the caller's buffer need not be aligned for a DWORD.
    std::memcpy(buffer, &number, sizeof number);
    *buffer_length = sizeof(DWORD);
    return 0;
  }
  DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  if (!buffer || *buffer_length < needed) {
    *buffer_length = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  // The count includes the NUL that c_str() guarantees: "close" copies 12 bytes and reports 10.
  std::memcpy(buffer, text.c_str(), needed);
  *buffer_length = needed - sizeof(char16_t);
  return 0;
}

}  // namespace kxnet
