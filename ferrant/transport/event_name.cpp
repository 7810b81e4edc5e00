#include "transport/event_name.h"

#include "kx/decimal.h"

void TEventName::PutDecimal(uint64_t value) {
  const KxDecimal digits(value);
  for (char16_t digit : digits.View()) text_[size_++] = digit;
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
