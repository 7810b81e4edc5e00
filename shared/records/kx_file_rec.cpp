/*
 * Parses records of the form {name: value, ...} one character at a time, giving back whatever was
 * read too far. ReadRecord follows the grammar and ReadToken picks the counted, quoted or bare
 * form, each of which fills the shared token_ through Append. Characters pass through Take and
 * GiveBack, which keep line_ in step with the stream. SetText or SetBuffer must come before
 * ReadRecord, since reading a closed stream raises.
 */
#include "records/kx_file_rec.h"

#include "kx/text.h"
#include "records/record_errors.h"
#include "text/string_list.h"
#include "text/string_methods.h"

namespace {

constexpr size_t kFirstTokenSize = 1024;
constexpr size_t kFirstTokenGrowth = 1024;
// A token grows when it comes within this many units of its buffer's end.
constexpr size_t kTokenMargin = 3;

bool EndsBareToken(char16_t ch, bool value) {
  switch (ch) {
    case 0:
    case u',':
    case u':':
    case u'{':
    case u'}':
    case u'\r':
    case u'\n':
    case u'\t':
      return true;
    // A blank ends a value but belongs to a name: "a : 1" gives the name "a " with its blank,
    // while the value in "12 }" is "12".
    case u' ':
      return value;
    default:
      return false;
  }
}

std::u16string Found(char16_t ch) { return ch == 0 ? std::u16string() : std::u16string(1, ch); }

}  // namespace

TKxFileRec::TKxFileRec(bool lengthPrefixed) : record_(lengthPrefixed), lengthPrefixed_(lengthPrefixed) {}

void TKxFileRec::SetText(std::u16string_view text) { stream_.SetString(text); }

void TKxFileRec::SetBuffer(char* buffer, int size) { stream_.SetBuffer(buffer, size); }

void TKxFileRec::Clear() {
  // The swap releases the memory, which clear() need not do; capacity 0 then makes StartToken
  // reserve again.
  std::u16string().swap(token_);
  tokenCapacity_ = 0;
  stream_.Close();
  record_.Clear();
}

void TKxFileRec::SetLengthPrefixed(bool on) {
  // The flag is held twice: here for ReadToken, in the record for GetText. Setting it through
  // Record() changes the writing only.
  lengthPrefixed_ = on;
  record_.SetLengthPrefixed(on);
}

void TKxFileRec::WriteRecord() { stream_.WriteString(record_.GetText()); }

void TKxFileRec::AddValue(std::u16string_view name, std::u16string_view value) {
  record_.Add(LowerCaseFileName(name), value);
}

const std::u16string& TKxFileRec::GetValue(std::u16string_view name) const {
  return record_.GetValue(LowerCaseFileName(name));
}

char16_t TKxFileRec::Take() {
  const char16_t ch = stream_.ReadChar();
  if (ch == u'\n') ++line_;
  return ch;
}

void TKxFileRec::GiveBack(char16_t ch) {
  if (ch == 0) return;  // the end of the input stays the end
  if (ch == u'\n') --line_;
  stream_.UnreadChar(ch);
}

char16_t TKxFileRec::TakeNonBlank() {
  char16_t ch;
  do ch = Take();
  while (IsSpaceChar(ch));
  return ch;
}

bool TKxFileRec::ReadRecord() {
  record_.Clear();
  char16_t ch = TakeNonBlank();
  if (ch == 0) return false;
  if (ch != u'{') RaiseRecordError(RecordError::BraceExpected, line_, Found(ch));
  ch = TakeNonBlank();
  if (ch == u'}') return true;
  GiveBack(ch);
  for (;;) {
    ReadToken(TokenKind::Name);
    // A comma must be followed by another name, so "{a: 1,}" raises here: the bare token stops at
    // once at the brace.
    if (token_.empty()) RaiseRecordError(RecordError::EmptyAttribute, line_);
    // A copy is needed because reading the value overwrites token_.
    const std::u16string name = token_;
    ch = TakeNonBlank();
    if (ch != u':') RaiseRecordError(RecordError::ColonExpected, line_, Found(ch));
    ReadToken(TokenKind::Value);
    // The item is added before the character after it is checked, so an error there leaves it in
    // the record.
    AddValue(name, token_);
    ch = TakeNonBlank();
    if (ch == u'}') return true;
    if (ch != u',') RaiseRecordError(RecordError::EndOrCommaExpected, line_, Found(ch));
  }
}

void TKxFileRec::StartToken() {
  if (tokenCapacity_ == 0) {
    tokenCapacity_ = kFirstTokenSize;
    token_.reserve(tokenCapacity_);
  }
  // The growth step starts afresh for each token, while the capacity gained by earlier tokens is
  // kept.
  tokenGrowth_ = kFirstTokenGrowth;
  token_.clear();
}

void TKxFileRec::Append(char16_t ch) {
  token_ += ch;
  // From 1024, the buffer grows to 2048 at 1021 units and, within the same token, to 4096 at 2045.
  if (token_.size() + kTokenMargin >= tokenCapacity_) {
    tokenCapacity_ += tokenGrowth_;
    tokenGrowth_ *= 2;
    token_.reserve(tokenCapacity_);
  }
}

void TKxFileRec::ReadToken(TokenKind kind) {
  StartToken();
  // Only whitespace is skipped here: the stop character of an empty bare token stays in place.
  GiveBack(TakeNonBlank());
  // The counted form is tried first. When it fails or its count is 0, reading goes on from where
  // ReadCounted left the stream.
  if (lengthPrefixed_ && ReadCounted()) return;
  const char16_t ch = Take();
  if (ch == u'"') {
    ReadQuoted();
    return;
  }
  GiveBack(ch);
  ReadBare(kind);
}

bool TKxFileRec::ReadCounted() {
  const char16_t first = Take();
  if (first != u'\\') {
    GiveBack(first);
    return false;
  }
  // Up to 8 digits and the closing backslash: at most nine characters to give back.
  char16_t taken[9];
  int n = 0;
  uint32_t count = 0;
  bool counted = true;
  while (n < 8) {
    const char16_t digit = Take();
    taken[n++] = digit;
    const int value = KxHexDigitValue(digit);
    if (value < 0) {
      counted = false;
      break;
    }
    // Eight digits fill the 32 bits exactly, so the count cannot overflow; "0000001A" gives 1 * 16
    // + 10 = 26.
    count = count * 16 + static_cast<uint32_t>(value);
  }
  if (counted) {
    const char16_t closing = Take();
    taken[n++] = closing;
    counted = closing == u'\\';
  }
  // The characters go back last first, the offending one included: after "\12x" the stream gets x,
  // 2, 1 and the token is read as bare 12x.
  if (!counted) {
    // Read again as quoted or bare, without the backslash.
    while (n > 0) GiveBack(taken[--n]);
    return false;
  }
  if (count == 0) return false;  // no value: a token follows at the same place
  // Quotes, commas and braces are plain data here; going through Take still counts the line feeds
  // inside the value.
  for (; count > 0; --count) {
    const char16_t ch = Take();
    if (ch == 0) break;
    Append(ch);
  }
  return true;
}

// Entered after the opening quote has been taken. "ab" "cd" gives abcd, and a\"b inside quotes
// gives a"b.
void TKxFileRec::ReadQuoted() {
  for (;;) {
    char16_t ch = Take();
    if (ch == 0) RaiseRecordError(RecordError::UnterminatedString);
    if (ch == u'"') {
      const char16_t next = TakeNonBlank();
      if (next == u'"') continue;  // an adjacent quoted part continues the value
      GiveBack(next);
      return;
    }
    if (ch == u'\\') {
      const char16_t escaped = Take();
      if (escaped == 0) RaiseRecordError(RecordError::UnterminatedString);
      if (escaped != u'\\' && escaped != u'"') Append(ch);
      ch = escaped;
    }
    Append(ch);
  }
}

void TKxFileRec::ReadBare(TokenKind kind) {
  const bool value = kind == TokenKind::Value;
  for (;;) {
    const char16_t ch = Take();
    if (EndsBareToken(ch, value)) {
      // The stop character goes back so that ReadRecord can check it as punctuation.
      GiveBack(ch);
      return;
    }
    Append(ch);
  }
}
