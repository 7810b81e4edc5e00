#include "support/kx_record.h"

#include <algorithm>
#include <cstdint>

#include "support/case_folding.h"
#include "support/transport_error.h"

namespace {

const std::u16string kEmpty;

// Values of this many UTF-16 units or more are written in the counted form.
constexpr size_t kCountedFrom = 17;

// The item slots a record makes room for when its first item is added.
constexpr size_t kFirstItems = 8;

char16_t* WriteAscii(char16_t* out, const char* text) {
  while (*text) *out++ = static_cast<char16_t>(*text++);
  return out;
}

char16_t* WriteEscaped(char16_t* out, std::u16string_view text) {
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') *out++ = u'\\';
    *out++ = c;
  }
  return out;
}

// The head of the counted form: a backslash, the count in eight hexadecimal digits, a backslash.
char16_t* WriteCount(char16_t* out, uint32_t count) {
  static const char kHex[] = "0123456789ABCDEF";
  *out++ = u'\\';
  for (int shift = 28; shift >= 0; shift -= 4) *out++ = static_cast<char16_t>(kHex[(count >> shift) & 0xF]);
  *out++ = u'\\';
  return out;
}

}  // namespace

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && LowerCaseUnit(a[i]) != LowerCaseUnit(b[i])) return false;
  }
  return true;
}

TKxRecord::Item& TKxRecord::AppendSlot() {
  if (count_ == items_.size()) {
    // Room for a call's answer at once rather than growing through 1, 2, 4 and 8 items.
    if (items_.capacity() == 0) items_.reserve(kFirstItems);
    items_.emplace_back();
  }
  return items_[count_++];
}

void TKxRecord::Add(std::u16string_view name, std::u16string_view value) {
  Item& item = AppendSlot();
  item.name.assign(name);
  item.value.assign(value);
}

int TKxRecord::IndexOf(std::u16string_view name) const {
  for (size_t i = 0; i < count_; ++i) {
    if (SameNameIgnoringCase(items_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

const std::u16string& TKxRecord::GetValue(std::u16string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? kEmpty : items_[static_cast<size_t>(index)].value;
}

const std::u16string& TKxRecord::GetValueAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= count_) return kEmpty;
  return items_[static_cast<size_t>(index)].value;
}

const std::u16string& TKxRecord::GetNameAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= count_) return kEmpty;
  return items_[static_cast<size_t>(index)].name;
}

std::u16string TKxRecord::GetText() const {
  std::u16string text;
  AppendText(text);
  return text;
}

void TKxRecord::AppendText(std::u16string& text) const {
  // The buffer grows once by the longest form of every item.
  size_t bound = text.size() + 1 + 5;
  for (size_t i = 0; i < count_; ++i) {
    const size_t value = items_[i].value.size();
    // The counted form has eight hexadecimal digits.
    if (value > 0xFFFFFFFFu) throw ETransportError(u"Field record value too long to write.");
    bound += 2 + 2 * items_[i].name.size() + 2 + std::max(2 + 2 * value, 10 + value) + 1;
  }
  text.reserve(bound);
  TKxRecordWriter writer(text, lengthPrefixed_);
  for (size_t i = 0; i < count_; ++i) writer.Add(items_[i].name, {items_[i].value});
  writer.Finish();
}

TKxRecordWriter::TKxRecordWriter(std::u16string& out, bool lengthPrefixed)
    : out_(out), lengthPrefixed_(lengthPrefixed) {
  out_ += u'{';
}

void TKxRecordWriter::Add(std::u16string_view name, std::initializer_list<std::u16string_view> valuePieces) {
  size_t value = 0;
  for (std::u16string_view piece : valuePieces) value += piece.size();
  if (value > 0xFFFFFFFFu) throw ETransportError(u"Field record value too long to write.");
  // Written through a pointer into room made for the longest form, then trimmed.
  const size_t offset = out_.size();
  const size_t bound = 3 + 2 * name.size() + 2 + std::max(2 + 2 * value, 10 + value);
  if (out_.capacity() - offset < bound) out_.reserve(std::max(offset + bound, 2 * out_.capacity()));
  out_.resize(offset + bound);
  char16_t* const start = out_.data() + offset;
  char16_t* out = start;
  if (!first_) *out++ = u',';
  first_ = false;
  out = WriteAscii(out, "\r\n");
  out = WriteEscaped(out, name);
  out = WriteAscii(out, ": ");
  if (lengthPrefixed_ && value >= kCountedFrom) {
    out = WriteCount(out, static_cast<uint32_t>(value));
    for (std::u16string_view piece : valuePieces) out = std::copy(piece.begin(), piece.end(), out);
  } else {
    *out++ = u'"';
    for (std::u16string_view piece : valuePieces) out = WriteEscaped(out, piece);
    *out++ = u'"';
  }
  out_.resize(offset + static_cast<size_t>(out - start));
}

void TKxRecordWriter::Finish() { out_.append(u"\r\n}\r\n"); }
