#include "records/kx_record.h"

#include <cstdint>

#include "kx/text.h"

namespace {

const std::u16string kEmpty;

// Values longer than this are written counted when the length-prefixed flag is on.
constexpr size_t kLongestQuoted = 16;

bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && KxCharLower(a[i]) != KxCharLower(b[i])) return false;
  }
  return true;
}

// A backslash before each backslash and double quote. Surrogate halves are neither, so a pair is
// copied whole.
void AppendEscaped(std::u16string& out, std::u16string_view text) {
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
}

void AppendCount(std::u16string& out, uint32_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += u'\\';
  for (int shift = 28; shift >= 0; shift -= 4) out += static_cast<char16_t>(kHex[(count >> shift) & 0xF]);
  out += u'\\';
}

}  // namespace

void TKxRecord::Add(std::u16string_view name, std::u16string_view value) {
  items_.push_back(Item{std::u16string(name), std::u16string(value)});
}

int TKxRecord::IndexOf(std::u16string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameNameIgnoringCase(items_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

const std::u16string& TKxRecord::GetValueAt(int index) const {
  if (index < 0 || index >= Count()) return kEmpty;
  return items_[static_cast<size_t>(index)].value;
}

const std::u16string& TKxRecord::GetNameAt(int index) const {
  if (index < 0 || index >= Count()) return kEmpty;
  return items_[static_cast<size_t>(index)].name;
}

const std::u16string& TKxRecord::GetValue(std::u16string_view name) const { return GetValueAt(IndexOf(name)); }

std::u16string TKxRecord::GetText() const {
  std::u16string text = u"{";
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    if (i > 0) text += u',';
    text += u"\r\n";
    AppendEscaped(text, item.name);
    text += u": ";
    // The count has 8 hexadecimal digits: a longer value could not be read back counted.
    if (lengthPrefixed_ && item.value.size() > kLongestQuoted && item.value.size() <= UINT32_MAX) {
      AppendCount(text, static_cast<uint32_t>(item.value.size()));
      text += item.value;
    } else {
      text += u'"';
      AppendEscaped(text, item.value);
      text += u'"';
    }
  }
  text += u"\r\n}\r\n";
  return text;
}
