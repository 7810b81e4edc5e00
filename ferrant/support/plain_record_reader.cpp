/*
 * Reads one record in a single forward pass, with one position moving over the text and each item
 * kept as two views into it. The views stay valid only as long as the caller's text does. Every
 * helper returns false at the first form it does not handle, and that ends the read, perhaps with
 * some items already stored.
 */
#include "support/plain_record_reader.h"

#include <cstddef>
#include <cstdint>

#include "kx/text.h"
#include "support/record_tokens.h"
#include "support/string_methods.h"

namespace {

class PlainReader {
 public:
  explicit PlainReader(std::u16string_view text) : text_(text) {}

  bool Read(std::vector<TPlainItem>& items) {
    items.clear();
    // The full reader takes a NUL for the end of the text.
    if (text_.find(u'\0') != std::u16string_view::npos) return false;
    if (!Expect(u'{')) return false;
    SkipBlanks();
    if (at_ == text_.size() || text_[at_] == u'}') return false;  // no items
    for (;;) {
      TPlainItem item;
      if (!ReadName(item.name) || !Expect(u':') || !ReadValue(item.value)) return false;
      items.push_back(item);
      SkipBlanks();
      if (at_ == text_.size()) return false;
      const char16_t c = text_[at_++];
      // Text after the closing brace is not looked at, as only the first record is wanted.
      if (c == u'}') return true;
      // A bare value ends at a space, so {A:x y} stops here at the y and is refused.
      if (c != u',') return false;
    }
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && IsBlankChar(text_[at_])) ++at_;
  }

  bool Expect(char16_t wanted) {
    SkipBlanks();
    if (at_ == text_.size() || text_[at_] != wanted) return false;
    ++at_;
    return true;
  }

  // Takes characters up to a token end; the result may be empty, which a name may not be but a
  // value may.
  std::u16string_view Bare(bool value) {
    const size_t start = at_;
    while (at_ < text_.size() && !EndsBareToken(text_[at_], value)) ++at_;
    return text_.substr(start, at_ - start);
  }

  bool ReadName(std::u16string_view& name) {
    SkipBlanks();
    if (at_ == text_.size() || text_[at_] == u'\\' || text_[at_] == u'"') return false;
    name = Bare(false);
    return !name.empty();
  }

  bool ReadValue(std::u16string_view& value) {
    SkipBlanks();
    if (at_ == text_.size()) return false;
    const char16_t first = text_[at_];
    if (first == u'\\') return ReadCounted(value);
    if (first == u'"') return ReadQuoted(value);
    value = Bare(true);  // empty when the first character ends it
    return true;
  }

  // A backslash, eight hexadecimal digits, a backslash, then that many characters.
  bool ReadCounted(std::u16string_view& value) {
    constexpr size_t kHead = 10;
    // The head is ten characters: backslash, eight digits, backslash. For \00000003\abc the count
    // is 3 and the value abc.
    if (text_.size() - at_ < kHead || text_[at_ + 9] != u'\\') return false;
    uint32_t count = 0;
    for (size_t i = 1; i <= 8; ++i) {
      const int digit = KxHexDigitValue(text_[at_ + i]);
      if (digit < 0) return false;
      count = count * 16 + static_cast<uint32_t>(digit);
    }
    at_ += kHead;
    // Compared with what is left rather than added to at_, so a huge count cannot overflow. The
    // value is taken by length alone and may hold commas, braces or quotes.
    if (count == 0 || count > text_.size() - at_) return false;
    value = text_.substr(at_, count);
    at_ += count;
    return true;
  }

  bool ReadQuoted(std::u16string_view& value) {
    const size_t start = ++at_;
    while (at_ < text_.size() && text_[at_] != u'"' && text_[at_] != u'\\') ++at_;
    // Either the closing quote is missing or there is a backslash, which the full reader must
    // interpret.
    if (at_ == text_.size() || text_[at_] == u'\\') return false;
    value = text_.substr(start, at_ - start);
    ++at_;
    SkipBlanks();
    return at_ == text_.size() || text_[at_] != u'"';  // a joined piece follows
  }

  std::u16string_view text_;
  size_t at_ = 0;
};

}  // namespace

bool ReadPlainRecord(std::u16string_view text, std::vector<TPlainItem>& items) {
  return PlainReader(text).Read(items);
}
