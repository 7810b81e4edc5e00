// The texts that VariantChangeType writes for numbers (the "C" digits with the locale's decimal
// point).
#pragma once

#include <cstdint>
#include <string>

namespace kx_variant {

std::u16string IntegerText(__int128 value);
// 15 significant digits, or 7 for a value that was single precision (r4).
std::u16string RealText(double value, bool r4, char16_t decimal_point);
// A currency value (in units of 1/10000) with the fraction's trailing zeros dropped.
std::u16string CurrencyText(int64_t value, char16_t decimal_point);

}  // namespace kx_variant
