// wcstol/wcstoul with 32-bit results and C's end-pointer rules, and the integer-to-text functions.
#include <cerrno>

#include "kx/text.h"

namespace {

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  // 99 lies above the largest base, 36, so a unit that is no digit, the terminator included, ends
  // the loop in ParseMagnitude.
  return 99;
}

struct Parsed {
  uint64_t magnitude = 0;  // saturates just above 32 bits
  bool negative = false;
  bool any_digit = false;
  const char16_t* end = nullptr;
};

// Scans for both wcstol and wcstoul. Without a digit, end stays at the very start of the text,
// before spaces and sign.
Parsed ParseMagnitude(const char16_t* s, int base) {
  Parsed r;
  r.end = s;
  if (!s || base < 0 || base == 1 || base > 36) return r;
  const char16_t* p = s;
  while (iswspace(*p)) ++p;
  if (*p == u'+' || *p == u'-') r.negative = *p++ == u'-';
  // The prefix counts only with a hexadecimal digit after it: "0x1F" gives 31, while "0xg" gives 0
  // with end at the x.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (p[0] == u'0') ? 8 : 10;
  }
  for (; DigitValue(*p) < base; ++p) {
    r.any_digit = true;
    // Above 32 bits the value stops growing, but the loop still consumes the remaining digits so
    // that end lands after them. The largest step, 0xFFFFFFFF * 36 + 35, fits in 64 bits.
    if (r.magnitude <= 0xFFFFFFFFull) r.magnitude = r.magnitude * base + DigitValue(*p);
  }
  if (r.any_digit) r.end = p;
  return r;
}

void SetEnd(char16_t** end, const char16_t* where) {
  if (end) *end = const_cast<char16_t*>(where);
}

char16_t* UnsignedToText(uint32_t value, bool negative, char16_t* buffer, int radix) {
  if (!buffer) return buffer;
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  char16_t digits[34];
  int n = 0;
  // Digits come out lowest first and are reversed below. The test at the bottom makes 0 print as
  // "0".
  do {
    uint32_t d = value % radix;
    digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
    value /= radix;
  } while (value);
  char16_t* out = buffer;
  if (negative) *out++ = u'-';
  while (n) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

}  // namespace

LONG wcstol(const char16_t* s, char16_t** end, int base) {
  Parsed r = ParseMagnitude(s, base);
  SetEnd(end, r.end);
  if (!r.any_digit) return 0;
  if (!r.negative && r.magnitude > 0x7FFFFFFFull) {
    errno = ERANGE;
    return KX_LONG_MAX;
  }
  // The negative range reaches one further, so "-2147483648" is no overflow.
  if (r.negative && r.magnitude > 0x80000000ull) {
    errno = ERANGE;
    return KX_LONG_MIN;
  }
  return r.negative ? static_cast<LONG>(-static_cast<int64_t>(r.magnitude)) : static_cast<LONG>(r.magnitude);
}

ULONG wcstoul(const char16_t* s, char16_t** end, int base) {
  Parsed r = ParseMagnitude(s, base);
  SetEnd(end, r.end);
  if (!r.any_digit) return 0;
  if (r.magnitude > 0xFFFFFFFFull) {
    errno = ERANGE;
    return KX_ULONG_MAX;
  }
  uint32_t v = static_cast<uint32_t>(r.magnitude);
  // Negation wraps modulo 2^32: "-1" gives 0xFFFFFFFF without ERANGE.
  return r.negative ? 0u - v : v;
}

int _wtoi(const char16_t* s) { return wcstol(s, nullptr, 10); }
LONG _wtol(const char16_t* s) { return wcstol(s, nullptr, 10); }

char16_t* _itow(int value, char16_t* buffer, int radix) { return _ltow(value, buffer, radix); }

char16_t* _ltow(LONG value, char16_t* buffer, int radix) {
  // Only radix 10 writes a sign; -1 in radix 16 prints its bits, "ffffffff".
  bool negative = radix == 10 && value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return UnsignedToText(magnitude, negative, buffer, radix);
}

char16_t* _ultow(ULONG value, char16_t* buffer, int radix) { return UnsignedToText(value, false, buffer, radix); }
