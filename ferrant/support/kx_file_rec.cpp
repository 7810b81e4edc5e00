#include "support/kx_file_rec.h"

#include <algorithm>
#include <new>

#include "kx/text.h"
#include "support/case_folding.h"
#include "support/record_tokens.h"
#include "support/string_methods.h"
#include "support/transport_error.h"

namespace {

constexpr size_t kFirstTokenSize = 2048;

[[noreturn]] void Unterminated() { throw ETransportError(u"Error reading from stream: Unterminated string."); }

std::u16string Decimal(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

TKxFileRec::TKxFileRec(bool lengthPrefixed) : lengthPrefixed_(lengthPrefixed) {
  record_.SetLengthPrefixed(lengthPrefixed);
}

void TKxFileRec::SetText(std::u16string text) {
  stream_.SetString(std::move(text));
  line_ = 1;
}

void TKxFileRec::Clear() {
  std::u16string().swap(token_);
  std::u16string().swap(name_);
  stream_.Close();
  record_ = TKxRecord();
  record_.SetLengthPrefixed(lengthPrefixed_);
}

void TKxFileRec::SetLengthPrefixed(bool on) {
  lengthPrefixed_ = on;
  record_.SetLengthPrefixed(on);
}

void TKxFileRec::AddValue(std::u16string_view name, std::u16string_view value) {
  TKxRecord::Item& item = record_.AppendSlot();
  item.name.assign(name);
  LowerCaseInPlace(item.name);
  item.value.assign(value);
}

void TKxFileRec::SyntaxError(std::u16string_view detail) const {
  std::u16string message = u"Syntax error in line #" + Decimal(line_) + u": ";
  message += detail;
  throw ETransportError(std::move(message));
}

void TKxFileRec::Expected(std::u16string_view expected, char16_t found) const {
  std::u16string detail(expected);
  detail += u" but \"";
  if (found != 0) detail += found;  // the end of the text shows as nothing
  detail += u"\" found";
  SyntaxError(detail);
}

void TKxFileRec::GrowToken(size_t needed) {
  if (needed == 0) throw ETransportError(u"Failed allocating memory for FRec buffer.");
  const size_t size = std::max({needed, kFirstTokenSize, token_.capacity() * 2});
  try {
    token_.reserve(size);
  } catch (const std::exception&) {
    throw ETransportError(u"Failed allocating memory for FRec buffer.");
  }
}

char16_t TKxFileRec::TakeNonBlank() {
  char16_t c;
  do c = Take();
  while (IsBlankChar(c));
  return c;
}

bool TKxFileRec::ReadRecord() {
  record_.Clear();
  char16_t c = TakeNonBlank();
  if (c == 0) return false;
  if (c != u'{') Expected(u"\"{\" expected", c);
  c = TakeNonBlank();
  if (c == u'}') return true;
  PushBack(c);
  for (;;) {
    ReadToken(TokenKind::Name);
    if (token_.empty()) SyntaxError(u"Empty attribute");
    // Copied, not swapped: the token keeps its buffer, and a name is short.
    name_.assign(token_);
    c = TakeNonBlank();
    if (c != u':') Expected(u"\":\" expected", c);
    ReadToken(TokenKind::Value);
    AddValue(name_, token_);
    c = TakeNonBlank();
    if (c != u',') break;
  }
  if (c != u'}') Expected(u"\"}\" or \",\" expected,", c);
  return true;
}

void TKxFileRec::ReadToken(TokenKind kind) {
  if (token_.capacity() < kFirstTokenSize) GrowToken(kFirstTokenSize);
  token_.clear();
  char16_t c = TakeNonBlank();
  if (c == u'\\' && lengthPrefixed_) {
    // A counted token: a backslash, eight hexadecimal digits and a backslash.
    char16_t taken[9];
    int n = 0;
    uint32_t count = 0;
    bool counted = true;
    while (n < 8) {
      const char16_t d = Take();
      taken[n++] = d;
      const int digit = KxHexDigitValue(d);
      if (digit < 0) {
        counted = false;
        break;
      }
      count = count * 16 + static_cast<uint32_t>(digit);
    }
    if (counted) {
      const char16_t d = Take();
      taken[n++] = d;
      counted = d == u'\\';
    }
    if (!counted) {
      // Not a count: the token is an ordinary one that begins with the backslash.
      while (n > 0) PushBack(taken[--n]);
      ReadBare(kind, c);
      return;
    }
    if (count > 0) {
      ReadCounted(count);
      return;
    }
    // A count of 0 takes nothing; an ordinary token follows the second backslash.
    c = Take();
  }
  if (c == u'"')
    ReadQuoted();
  else
    ReadBare(kind, c);
}

void TKxFileRec::ReadBare(TokenKind kind, char16_t first) {
  const bool value = kind == TokenKind::Value;
  char16_t c = first;
  if (EndsBareToken(c, value)) {
    PushBack(c);
    return;
  }
  AppendToken(c);
  for (;;) {
    // Scan the rest of the block in place; a bare token holds no line feed, so nothing to count.
    const std::u16string_view block = stream_.PeekBlock();
    size_t used = 0;
    while (used < block.size() && !EndsBareToken(block[used], value)) ++used;
    if (used > 0) {
      if (token_.capacity() - token_.size() < used) GrowToken(token_.size() + used);
      token_.append(block.data(), used);
      stream_.Skip(used);
    }
    if (used < block.size()) return;  // the stop character stays in the stream
    c = Take();
    if (EndsBareToken(c, value)) {
      PushBack(c);
      return;
    }
    AppendToken(c);
  }
}

void TKxFileRec::ReadQuoted() {
  for (;;) {
    // Plain characters are copied from the block in place; quotes, backslashes, line feeds and the
    // end of the text take the character path below.
    const std::u16string_view block = stream_.PeekBlock();
    size_t used = 0;
    while (used < block.size()) {
      const char16_t p = block[used];
      if (p == u'"' || p == u'\\' || p == u'\n') break;
      ++used;
    }
    if (used > 0) {
      if (token_.capacity() - token_.size() < used) GrowToken(token_.size() + used);
      token_.append(block.data(), used);
      stream_.Skip(used);
    }
    char16_t c = Take();
    if (c == 0) Unterminated();
    if (c == u'"') {
      // Adjacent quoted pieces are joined.
      const char16_t next = TakeNonBlank();
      if (next == u'"') continue;
      PushBack(next);
      return;
    }
    if (c == u'\\') {
      const char16_t escaped = Take();
      if (escaped == 0) Unterminated();
      if (escaped != u'\\' && escaped != u'"') AppendToken(c);
      c = escaped;
    }
    AppendToken(c);
  }
}

void TKxFileRec::ReadCounted(uint32_t count) {
  // The whole count must stand in the text; checking first also bounds the buffer by the text.
  if (count > stream_.Remaining()) Unterminated();
  if (token_.capacity() < count) GrowToken(count);
  token_.resize(count);
  const size_t read = stream_.ReadChars(token_.data(), count);
  if (read < count) Unterminated();  // the text ended at a NUL inside the counted range
  line_ += static_cast<int>(std::count(token_.begin(), token_.end(), u'\n'));
}
