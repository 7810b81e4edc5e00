#include "support/kx_record.h"

#include <algorithm>
#include <cstdint>

#include "support/case_folding.h"
#include "support/transport_error.h"

namespace {

const std::u16string kEmpty;

// Values of this many UTF-16 units or more are written in the counted form.
constexpr size_t kCountedFrom = 17;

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

char16_t* WriteQuoted(char16_t* out, std::u16string_view text) {
  *out++ = u'"';
  out = WriteEscaped(out, text);
  *out++ = u'"';
  return out;
}

char16_t* WriteCounted(char16_t* out, std::u16string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  const uint32_t count = static_cast<uint32_t>(text.size());
  *out++ = u'\\';
  for (int shift = 28; shift >= 0; shift -= 4) *out++ = static_cast<char16_t>(kHex[(count >> shift) & 0xF]);
  *out++ = u'\\';
  out = std::copy(text.begin(), text.end(), out);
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
  if (count_ == items_.size()) items_.emplace_back();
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
  // The buffer grows once by the longest form of every item and is trimmed once at the end.
  size_t bound = 1 + 5;
  for (size_t i = 0; i < count_; ++i) {
    const size_t value = items_[i].value.size();
    // The counted form has eight hexadecimal digits.
    if (value > 0xFFFFFFFFu) throw ETransportError(u"Field record value too long to write.");
    bound += 2 + 2 * items_[i].name.size() + 2 + std::max(2 + 2 * value, 10 + value) + 1;
  }
  const size_t offset = text.size();
  text.resize(offset + bound);
  char16_t* const start = text.data() + offset;
  char16_t* out = start;
  *out++ = u'{';
  for (size_t i = 0; i < count_; ++i) {
    if (i > 0) *out++ = u',';
    out = WriteAscii(out, "\r\n");
    out = WriteEscaped(out, items_[i].name);
    out = WriteAscii(out, ": ");
    const std::u16string& value = items_[i].value;
    if (lengthPrefixed_ && value.size() >= kCountedFrom)
      out = WriteCounted(out, value);
    else
      out = WriteQuoted(out, value);
  }
  out = WriteAscii(out, "\r\n}\r\n");
  text.resize(offset + static_cast<size_t>(out - start));
}
