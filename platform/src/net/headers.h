// Request header lists as WinHttpAddRequestHeaders edits them, the response head as it arrived,
// and the lookups of WinHttpQueryHeaders over both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kx/types.h"

namespace kxnet {

// One request header; its texts live in the RequestHeaders that holds it.
struct HeaderLine {
  std::u16string_view name;
  std::u16string_view value;
};

class RequestHeaders {
 public:
  // Applies a text of one or more "Name: value" lines with the WINHTTP_ADDREQ_* modifiers. All
  // lines are applied or none: the result is 0 or the error code of the first failing line.
  DWORD Add(std::u16string_view text, DWORD modifiers);

  size_t size() const { return lines_.size(); }
  HeaderLine Line(size_t i) const { return {Part(lines_[i].name), Part(lines_[i].value)}; }
  // The value of the first header of that name.
  std::optional<std::u16string_view> Find(std::u16string_view name) const;

 private:
  struct Span {
    size_t start = 0;
    size_t size = 0;
  };
  struct Entry {
    Span name;
    Span value;
  };
  std::u16string_view Part(Span span) const { return std::u16string_view(text_).substr(span.start, span.size); }
  Span Append(std::u16string_view part);
  Entry* FindEntry(std::u16string_view name);
  DWORD AddLine(std::u16string_view name, std::u16string_view value, DWORD modifiers);
  void DropUnusedText();

  // Every name and value in one text: an edit appends the new value and leaves the old one
  // unused until DropUnusedText.
  std::u16string text_;
  std::vector<Entry> lines_;
};

// The lines of one header block as they arrived (the status line first, folded lines joined to
// the line they continue), kept in one text.
class HeaderBlock {
 public:
  void Clear();
  bool empty() const { return lines_.empty(); }
  size_t size() const { return lines_.size(); }
  std::string_view Line(size_t i) const { return std::string_view(text_).substr(lines_[i].start, lines_[i].size); }
  const std::string& text() const { return text_; }  // the lines back to back

  void Add(std::string_view line);
  void ExtendLast(std::string_view more);  // appends to the last line

 private:
  struct Span {
    size_t start;
    size_t size;
  };
  std::string text_;
  std::vector<Span> lines_;
};

struct ResponseHead {
  std::string version;  // "HTTP/1.1"
  DWORD status = 0;
  std::string reason;
  HeaderBlock lines;  // raw, status line first, without line ends
  bool ascii = true;  // every byte of `lines` is ASCII

  // Parses raw lines (status line first); false when the status line is not HTTP.
  bool Parse(HeaderBlock raw);
  size_t FieldCount() const { return fields_.size(); }
  std::string_view FieldName(size_t i) const { return Part(fields_[i].name); }
  std::string_view FieldValue(size_t i) const { return Part(fields_[i].value); }  // trimmed
  // Values of every field of that name, in order.
  std::vector<std::string> Values(std::string_view name) const;

 private:
  struct Span {
    size_t start;
    size_t size;
  };
  struct Field {
    Span name;
    Span value;
  };
  std::string_view Part(Span span) const { return std::string_view(lines.text()).substr(span.start, span.size); }
  std::vector<Field> fields_;  // spans of `lines`' text
};

// The text of one WinHttpQueryHeaders lookup, or the error code. `index` (may be null) picks the
// occurrence of a repeated header and is advanced on success.
DWORD QueryResponseHeader(const ResponseHead& head, DWORD level, const char16_t* custom_name, DWORD* index,
                          std::u16string& text);
DWORD QueryRequestHeader(const RequestHeaders& headers, std::u16string_view verb, DWORD level,
                         const char16_t* custom_name, DWORD* index, std::u16string& text);

// Writes a lookup's text (or, with WINHTTP_QUERY_FLAG_NUMBER, its number) into the caller's
// buffer with WinHttpQueryHeaders' size rules; returns 0 or the error code.
DWORD WriteQueryResult(const std::u16string& text, bool as_number, void* buffer, DWORD* buffer_length);

// WinHttpQueryHeaders' answer for WINHTTP_QUERY_RAW_HEADERS(_CRLF) of an ASCII head, written
// straight into the caller's buffer with WriteQueryResult's size rules.
DWORD WriteRawHead(const ResponseHead& head, DWORD level, void* buffer, DWORD* buffer_length);

// Header bytes as text: UTF-8 when they are, else one character per byte.
std::u16string HeaderText(std::string_view bytes);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace kxnet
