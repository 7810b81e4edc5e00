#include "runtime/records/cfrec.h"

#include <cstdlib>
#include <cstring>

#include "kx/windows.h"
#include "runtime/strings/text_scan.h"
#include "runtime/strings/string_helpers.h"

namespace {

constexpr int kFirstSlots = 128;
constexpr int kFirstTokenCapacity = 512;
constexpr int kCountThreshold = 17;

struct QuotingTable {
  bool quote[128] = {};
  constexpr QuotingTable() {
    for (int c = 0; c < 0x20; ++c) quote[c] = true;
    for (char c : {' ', ',', ':', '{', '}', '"'}) quote[static_cast<int>(c)] = true;
  }
};
constexpr QuotingTable kQuoting;

bool needsQuoting(WCHAR c) { return c > 0x7F || kQuoting.quote[c]; }

bool endsBareToken(WCHAR c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u',' || c == u':' || c == u'{' || c == u'}' ||
         c == 0;
}

enum class Form { empty, counted, quoted, raw };

Form formOf(const WCHAR* value, int n) {
  if (n == 0) return Form::empty;
  if (n >= kCountThreshold) return Form::counted;
  // A backslash-led value of 10 or more units could be read as a count prefix: quote it so
  // every value reads back as written.
  if (n >= 10 && value[0] == u'\\') return Form::quoted;
  for (int i = 0; i < n; ++i)
    if (needsQuoting(value[i])) return Form::quoted;
  return Form::raw;
}

WCHAR* writeHex8(WCHAR* out, uint32_t n) {
  static const char digits[] = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) *out++ = static_cast<WCHAR>(digits[(n >> shift) & 0xF]);
  return out;
}

WCHAR* writeValue(WCHAR* out, const WCHAR* value, int n) {
  switch (formOf(value, n)) {
    case Form::empty:
      return out;
    case Form::counted:
      *out++ = u'\\';
      out = writeHex8(out, static_cast<uint32_t>(n));
      *out++ = u'\\';
      std::memcpy(out, value, static_cast<size_t>(n) * sizeof(WCHAR));
      return out + n;
    case Form::quoted:
      *out++ = u'"';
      for (int i = 0; i < n; ++i) {
        if (value[i] == u'\\' || value[i] == u'"') *out++ = u'\\';
        *out++ = value[i];
      }
      *out++ = u'"';
      return out;
    case Form::raw:
      std::memcpy(out, value, static_cast<size_t>(n) * sizeof(WCHAR));
      return out + n;
  }
  return out;
}

WCHAR* writeText(WCHAR* out, const char16_t* text, int n) {
  std::memcpy(out, text, static_cast<size_t>(n) * sizeof(WCHAR));
  return out + n;
}

}  // namespace

CFRec::CFRec() {
  slots_ = new Slot[kFirstSlots];
  slotCapacity_ = kFirstSlots;
}

CFRec::CFRec(const WCHAR* text) : CFRec() { Open(text); }

CFRec::CFRec(const CBstr& text) : CFRec() { Open(text.GetString()); }

CFRec::~CFRec() {
  for (int i = 0; i < highWater_; ++i) {
    std::free(slots_[i].name);
    std::free(slots_[i].value);
  }
  delete[] slots_;
  std::free(text_);
  std::free(token_);
}

bool CFRec::OpenText(const WCHAR* text) {
  count_ = 0;
  pos_ = savedPos_ = 0;
  if (!text) {
    std::free(text_);
    text_ = nullptr;
    textLength_ = textCapacity_ = 0;
    return true;
  }
  int n = lstrlenW(text);
  if (n + 1 > textCapacity_) {
    WCHAR* fresh = static_cast<WCHAR*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(WCHAR)));
    if (!fresh) {
      std::free(text_);
      text_ = nullptr;
      textLength_ = textCapacity_ = 0;
      return false;
    }
    std::free(text_);
    text_ = fresh;
    textCapacity_ = n + 1;
  }
  std::memcpy(text_, text, static_cast<size_t>(n) * sizeof(WCHAR));
  text_[n] = 0;
  textLength_ = n;
  return true;
}

void CFRec::Open(const WCHAR* text) { OpenText(text); }

void CFRec::Open(const BSTR& text) {
  CBstr copy(text);
  Open(copy.GetString());
}

void CFRec::AppendText(const WCHAR* text) {
  int n = lstrlenW(text);
  if (textLength_ + n + 1 > textCapacity_) {
    int capacity = textCapacity_ * 2 > textLength_ + n + 1 ? textCapacity_ * 2 : textLength_ + n + 1;
    WCHAR* grown = static_cast<WCHAR*>(std::realloc(text_, static_cast<size_t>(capacity) * sizeof(WCHAR)));
    if (!grown) return;
    text_ = grown;
    textCapacity_ = capacity;
  }
  if (n) std::memcpy(text_ + textLength_, text, static_cast<size_t>(n) * sizeof(WCHAR));
  textLength_ += n;
  text_[textLength_] = 0;
  pos_ = 0;
}

bool CFRec::storeText(WCHAR*& buffer, int& capacity, int& length, const WCHAR* text, int n) {
  if (n + 1 > capacity || !buffer) {
    int wanted = n + 1 < 16 ? 16 : n + 1;
    WCHAR* fresh = static_cast<WCHAR*>(std::malloc(static_cast<size_t>(wanted) * sizeof(WCHAR)));
    if (!fresh) {  // out of memory: the string reads as empty
      length = 0;
      if (buffer) buffer[0] = 0;
      return false;
    }
    std::free(buffer);
    buffer = fresh;
    capacity = wanted;
  }
  if (n) std::memcpy(buffer, text, static_cast<size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  length = n;
  return true;
}

void CFRec::storeValue(Slot& slot, const WCHAR* value, int n) {
  slot.valueIsNull = value == nullptr;
  storeText(slot.value, slot.valueCapacity, slot.valueLength, value ? value : u"", n);
}

CFRec::Slot* CFRec::nextSlot() {
  if (count_ == slotCapacity_) {
    Slot* grown = new Slot[static_cast<size_t>(slotCapacity_) * 2];
    for (int i = 0; i < slotCapacity_; ++i) grown[i] = slots_[i];
    delete[] slots_;
    slots_ = grown;
    slotCapacity_ *= 2;
  }
  Slot* slot = &slots_[count_++];
  if (count_ > highWater_) highWater_ = count_;
  return slot;
}

int CFRec::AddItem(const WCHAR* name, const WCHAR* value) {
  Slot* slot = nextSlot();
  storeText(slot->name, slot->nameCapacity, slot->nameLength, name ? name : u"", lstrlenW(name));
  storeValue(*slot, value, lstrlenW(value));
  return 0;
}

int CFRec::AddLong(const WCHAR* name, LONG value) { return AddItem(name, CBstr(static_cast<int>(value))); }

int CFRec::AddBool(const WCHAR* name, VARIANT_BOOL value) { return AddItem(name, value ? u"Y" : u"N"); }

int CFRec::AddVariant(const WCHAR* name, const VARIANT& value) { return AddItem(name, CBstr(value)); }

int CFRec::AddString(const WCHAR* name, const WCHAR* value) { return AddItem(name, value ? value : u""); }

int CFRec::SetValue(const WCHAR* name, const WCHAR* value) {
  int position = GetAttributePosition(name);
  if (position < 0) return AddItem(name, value);
  storeValue(slots_[position], value, lstrlenW(value));
  return 0;
}

int CFRec::SetValuePos(int position, const WCHAR* value) {
  if (position < 0 || position >= count_) return -1;
  storeValue(slots_[position], value, lstrlenW(value));
  return 0;
}

void CFRec::SetAttributeName(int position, const WCHAR* name) {
  if (position < 0 || position >= count_) return;
  Slot& slot = slots_[position];
  storeText(slot.name, slot.nameCapacity, slot.nameLength, name ? name : u"", lstrlenW(name));
}

int CFRec::GetAttributePosition(const WCHAR* name) const {
  if (!name) return -1;
  for (int i = 0; i < count_; ++i)
    if (lstrcmpiW(slots_[i].name, name) == 0) return i;
  return -1;
}

const WCHAR* CFRec::GetValuePos(int position) const {
  if (position < 0 || position >= count_) return u"";
  const Slot& slot = slots_[position];
  return slot.valueIsNull || !slot.value ? u"" : slot.value;
}

const WCHAR* CFRec::GetValue(const WCHAR* name) const { return GetValuePos(GetAttributePosition(name)); }

LONG CFRec::GetLongValue(const WCHAR* name) const { return NAuxiliary::StringToLong(GetValue(name)); }
LONG CFRec::GetLongValuePos(int position) const { return NAuxiliary::StringToLong(GetValuePos(position)); }

VARIANT_BOOL CFRec::GetBoolValuePos(int position) const {
  WCHAR first = GetValuePos(position)[0];
  return first == u'Y' || first == u'y' ? VARIANT_TRUE : VARIANT_FALSE;
}
VARIANT_BOOL CFRec::GetBoolValue(const WCHAR* name) const { return GetBoolValuePos(GetAttributePosition(name)); }

const WCHAR* CFRec::GetAttributeName(int position) const {
  if (position < 0 || position >= count_) return u"";
  return slots_[position].name;
}

int CFRec::RemoveItemPos(int position) {
  if (position < 0 || position >= count_) return -1;
  // The last attribute takes the removed one's slot; the removed slot's strings are kept
  // behind the count for reuse.
  int last = count_ - 1;
  if (position != last) {
    Slot removed = slots_[position];
    slots_[position] = slots_[last];
    slots_[last] = removed;
  }
  --count_;
  return 0;
}

int CFRec::RemoveItem(const WCHAR* name) { return RemoveItemPos(GetAttributePosition(name)); }

size_t CFRec::recordSize() const {
  size_t size = 7;
  for (int i = 0; i < count_; ++i)
    size += static_cast<size_t>(slots_[i].nameLength) + 2 * static_cast<size_t>(slots_[i].valueLength) + 19;
  return size;
}

WCHAR* CFRec::writeRecordTo(WCHAR* out) const {
  out = writeText(out, u"{\r\n", 3);
  for (int i = 0; i < count_; ++i) {
    const Slot& slot = slots_[i];
    out = writeText(out, slot.name, slot.nameLength);
    *out++ = u':';
    out = writeValue(out, slot.value, slot.valueIsNull ? 0 : slot.valueLength);
    out = i + 1 < count_ ? writeText(out, u",\r\n", 3) : writeText(out, u"\r\n", 2);
  }
  return writeText(out, u"}\r\n", 3);
}

void CFRec::WriteRecord() {
  size_t bound = recordSize();
  size_t needed = static_cast<size_t>(textLength_) + bound + 1;
  if (needed > static_cast<size_t>(textCapacity_)) {
    size_t capacity = static_cast<size_t>(textCapacity_) * 2 > needed ? static_cast<size_t>(textCapacity_) * 2 : needed;
    WCHAR* grown = static_cast<WCHAR*>(std::realloc(text_, capacity * sizeof(WCHAR)));
    if (!grown) return;
    text_ = grown;
    textCapacity_ = static_cast<int>(capacity);
  }
  WCHAR* end = writeRecordTo(text_ + textLength_);
  *end = 0;
  textLength_ = static_cast<int>(end - text_);
  count_ = 0;
}

CBstr CFRec::GetRecordString() const {
  CBstr result;
  int bound = static_cast<int>(recordSize());
  WCHAR* buffer = result.GetBuffer(bound);
  if (!buffer) return result;
  WCHAR* end = writeRecordTo(buffer);
  result.ReleaseBuffer(static_cast<int>(end - buffer));
  return result;
}

// Reading.

void CFRec::skipBlanks() {
  while (!atEnd() && text_scan::IsBlank(text_[pos_])) ++pos_;
}

int CFRec::takeChar() {
  skipBlanks();
  if (atEnd()) return -1;
  return text_[pos_++];
}

bool CFRec::tokenAppend(const WCHAR* chars, int n) {
  if (n <= 0) return true;
  if (tokenLength_ + n + 1 > tokenCapacity_) {
    int capacity = tokenCapacity_ ? tokenCapacity_ : kFirstTokenCapacity;
    while (capacity < tokenLength_ + n + 1) capacity *= 2;
    WCHAR* grown = static_cast<WCHAR*>(std::realloc(token_, static_cast<size_t>(capacity) * sizeof(WCHAR)));
    if (!grown) return false;
    token_ = grown;
    tokenCapacity_ = capacity;
  }
  std::memcpy(token_ + tokenLength_, chars, static_cast<size_t>(n) * sizeof(WCHAR));
  tokenLength_ += n;
  return true;
}

CFRec::Token CFRec::readQuoted() {
  ++pos_;  // the opening quote
  for (;;) {
    for (;;) {
      int run = pos_;
      while (text_[pos_] != 0 && text_[pos_] != u'"' && text_[pos_] != u'\\') ++pos_;
      tokenAppend(text_ + run, pos_ - run);
      if (text_[pos_] != u'\\') break;
      WCHAR c = text_[pos_++];
      if (text_[pos_] == u'\\' || text_[pos_] == u'"') c = text_[pos_++];
      tokenAppend(&c, 1);
    }
    if (atEnd()) {  // no closing quote: the token reads as empty and the record fails next
      tokenLength_ = 0;
      return Token::ok;
    }
    ++pos_;  // the closing quote
    int after = pos_;
    skipBlanks();
    if (!atEnd() && text_[pos_] == u'"') {  // adjacent quoted pieces are joined
      ++pos_;
      continue;
    }
    pos_ = after;
    return Token::ok;
  }
}

bool CFRec::readCounted(Token& result) {
  // A count is exactly eight characters the base-16 conversion takes entirely, then a backslash.
  savedPos_ = pos_;
  int start = pos_ + 1;
  if (start + 9 > textLength_) return false;
  WCHAR digits[9];
  for (int i = 0; i < 8; ++i) {
    digits[i] = text_[start + i];
    if (digits[i] == 0) return false;
  }
  digits[8] = 0;
  if (text_[start + 8] != u'\\') return false;
  WCHAR* end = nullptr;
  LONG count = wcstol(digits, &end, 16);
  if (end != digits + 8 || count == 0 || count == 0x7FFFFFFF || count == static_cast<LONG>(0x80000000u)) return false;
  int first = start + 9;
  // A negative count or one that runs past the end of the text is malformed, never truncated.
  if (count < 0 || count > textLength_ - first) {
    result = Token::malformed;
    return true;
  }
  for (int i = 0; i < count; ++i)
    if (text_[first + i] == 0) {
      result = Token::malformed;
      return true;
    }
  tokenText_ = text_ + first;
  tokenLength_ = count;
  pos_ = first + count;
  result = Token::ok;
  return true;
}

void CFRec::readBare() {
  // A bare token is a slice of the text: it is stored from there without a copy into the token buffer.
  int start = pos_;
  while (!endsBareToken(text_[pos_])) ++pos_;
  tokenText_ = text_ + start;
  tokenLength_ = pos_ - start;
}

CFRec::Token CFRec::readToken() {
  tokenLength_ = 0;
  tokenText_ = nullptr;
  skipBlanks();
  if (atEnd()) return Token::ok;
  if (text_[pos_] == u'"') {
    Token result = readQuoted();
    tokenText_ = token_;
    return result;
  }
  if (text_[pos_] == u'\\') {
    Token result = Token::ok;
    if (readCounted(result)) return result;
    pos_ = savedPos_;  // not a count: a bare token that begins with the backslash
  }
  readBare();
  return Token::ok;
}

int CFRec::ReadRecord() {
  count_ = 0;
  if (!text_) return 0;
  int c = takeChar();
  if (c != u'{') return 0;
  skipBlanks();
  if (!atEnd() && text_[pos_] == u'}') {
    ++pos_;
    return 1;
  }
  for (;;) {
    if (readToken() == Token::malformed) return -1;
    Slot* slot = nextSlot();
    storeText(slot->name, slot->nameCapacity, slot->nameLength, tokenText_ ? tokenText_ : u"", tokenLength_);
    if (takeChar() != u':') {
      --count_;  // the name is discarded
      return -1;
    }
    if (readToken() == Token::malformed) {
      --count_;
      return -1;
    }
    storeValue(*slot, tokenText_ ? tokenText_ : u"", tokenLength_);
    c = takeChar();
    if (c == u'}') return 1;
    if (c != u',') return -1;
  }
}
