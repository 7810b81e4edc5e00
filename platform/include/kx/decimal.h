// The decimal digits of an integer as UTF-16 text, written into a buffer of its own (no
// allocation), for the hot paths that put numbers into texts:
//   text += KxDecimal(counter).View();
// The view lives as long as the KxDecimal: a loop over the digits keeps the KxDecimal in a local.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

class KxDecimal {
 public:
  template <std::integral T>
  explicit KxDecimal(T value) {
    uint64_t magnitude = static_cast<uint64_t>(value);
    bool negative = false;
    if constexpr (std::is_signed_v<T>) {
      negative = value < 0;
      if (negative) magnitude = 0 - magnitude;
    }
    do {
      digits_[--start_] = static_cast<char16_t>(u'0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits_[--start_] = u'-';
  }

  std::u16string_view View() const { return {digits_ + start_, kCapacity - start_}; }

 private:
  // The 20 digits of the largest 64-bit value, or a sign and the 19 of the smallest.
  static constexpr size_t kCapacity = 20;
  char16_t digits_[kCapacity];
  size_t start_ = kCapacity;
};
