#include "transport/event_name.h"

void TEventName::PutDecimal(uint64_t value) {
  char16_t reversed[20];
  size_t count = 0;
  do {
    reversed[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value);
  while (count) text_[size_++] = reversed[--count];
}

void TEventName::Build(uint64_t tick, uint32_t pid, const void* address) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  PutDecimal(tick);
  text_[size_++] = u'_';
  PutDecimal(pid);
  text_[size_++] = u'_';
  const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
  for (int shift = 60; shift >= 0; shift -= 4) text_[size_++] = kHex[(value >> shift) & 0xF];
  text_[size_] = u'\0';
}
