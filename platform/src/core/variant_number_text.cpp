// The number texts of VariantChangeType.
#include "variant_number_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kx_variant {

namespace {

std::u16string Widen(const char* ascii) {
  std::u16string s;
  for (; *ascii; ++ascii) s += static_cast<char16_t>(*ascii);
  return s;
}

// Whether a single-precision value lies exactly halfway between two texts of seven significant
// digits. Its exact decimal expansion has at most 112 significant digits, so 150 show all of it.
bool IsSevenDigitTie(double d) {
  char exact[192];
  std::snprintf(exact, sizeof exact, "%.150E", d);
  const char* digits = exact + (exact[0] == '-' ? 2 : 1);  // past the sign and the first digit
  if (*digits++ != '.') return false;
  if (std::strlen(digits) < 7 || digits[6] != '5') return false;  // the eighth significant digit
  for (const char* p = digits + 7; *p && *p != 'E'; ++p)
    if (*p != '0') return false;
  return true;
}

}  // namespace

std::u16string IntegerText(__int128 v) {
  bool negative = v < 0;
  unsigned __int128 m = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m);
  return negative ? u"-" + digits : digits;
}

// Reals print with 15 significant digits (7 for R4), trailing zeros dropped, in exponent form
// ("1E+20", "1E-07") when the exponent is below -5 or reaches the digit count. An R4 value halfway
// between two texts rounds away from zero (654322.25 gives "654322.3"), where the C library would
// round to even; a step of one double beyond the tie settles it, as no R4 value lies that close
// to another seven-digit boundary.
std::u16string RealText(double d, bool r4, char16_t decimal_point) {
  if (d == 0) return u"0";
  if (r4 && IsSevenDigitTie(d)) d = std::nextafter(d, d > 0 ? HUGE_VAL : -HUGE_VAL);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, r4 ? "%.7G" : "%.15G", d);  // the libraries keep the "C" locale
  std::u16string text = Widen(buffer);
  for (char16_t& c : text)
    if (c == u'.') c = decimal_point;
  return text;
}

std::u16string CurrencyText(int64_t c, char16_t decimal_point) {
  bool negative = c < 0;
  uint64_t m = negative ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
  std::u16string text = IntegerText(static_cast<__int128>(m / 10000));
  uint64_t fraction = m % 10000;
  if (fraction) {
    char16_t digits[5];
    for (int i = 3; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char16_t>(u'0' + fraction % 10);
    int n = 4;
    while (digits[n - 1] == u'0') --n;
    text += decimal_point;
    text.append(digits, n);
  }
  return negative ? u"-" + text : text;
}

}  // namespace kx_variant
