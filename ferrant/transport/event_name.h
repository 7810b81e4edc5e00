// The name of a per-call kernel event: "<prefix><tick>_<pid>_<address>", the address as 16
// upper-case hex digits, the same text as KxFormat(u"<prefix>%llu_%u_%p", ...) gives. Written
// straight into a buffer on the stack: every call names its events, and the general formatter
// cost more than the events themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class TEventName {
 public:
  template <size_t N>
  TEventName(const char16_t (&prefix)[N], uint64_t tick, uint32_t pid, const void* address) {
    static_assert(N - 1 <= kMaxPrefix, "the prefix does not fit the name's buffer");
    for (size_t i = 0; i + 1 < N; ++i) text_[size_++] = prefix[i];
    Build(tick, pid, address);
  }

  const char16_t* c_str() const { return text_.data(); }
  size_t size() const { return size_; }

 private:
  static constexpr size_t kMaxPrefix = 64;
  // 20 digits of the tick, '_', 10 of the process id, '_', 16 of the address, the terminator.
  static constexpr size_t kCapacity = kMaxPrefix + 20 + 1 + 10 + 1 + 16 + 1;

  void Build(uint64_t tick, uint32_t pid, const void* address);
  void PutDecimal(uint64_t value);

  std::array<char16_t, kCapacity> text_;
  size_t size_ = 0;
};
