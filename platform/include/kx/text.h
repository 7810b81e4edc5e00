// UTF-16 text functions with the semantics of the platform the system was designed for, never
// those of the host C library (whose wide characters are 32-bit and whose locale differs).
//
// Case mapping: CharUpperW/CharLowerW (and lstrcmpiW) use the simple one-to-one Unicode case
// mappings of the whole Basic Multilingual Plane (Unicode 14). The C-runtime style functions
// (towupper, _wcsupr, _wcsicmp, ...) behave as that runtime does in its default "C" locale, which
// the libraries never change: they map the ASCII letters only.
//
// lstrcmpW/lstrcmpiW compare linguistically as the designed platform's default sort does:
// primary weights first (punctuation and symbols < digits < letters; accented Latin letters sort
// with their base letter; 'ß', 'æ', 'œ' expand to "ss", "ae", "oe"), then accents, then case
// (lower case before upper case, for lstrcmpW only); hyphens and apostrophes only break ties
// ("coop" < "co-op"), and control characters are ignored. The result is <0, 0 or >0.
#pragma once

// The host's wide-character headers come first: their `using ::wcstol;`-style declarations must
// not pick up the UTF-16 overloads below (that would make &std::wcstol ambiguous).
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "kx/types.h"

// Inline: the string class and the record writer measure every text they take.
inline int lstrlenW(LPCWSTR text) {
  if (!text) return 0;
  int n = 0;
  while (text[n]) ++n;
  return n;
}
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR source);
LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR source, int max_count);
LPWSTR lstrcatW(LPWSTR dest, LPCWSTR source);

// CharUpperW/CharLowerW: a pointer whose high bits are zero is a single character (returned the
// same way, converted); otherwise the zero-terminated string is converted in place.
LPWSTR CharUpperW(LPWSTR text_or_char);
LPWSTR CharLowerW(LPWSTR text_or_char);
DWORD CharUpperBuffW(LPWSTR text, DWORD length);
DWORD CharLowerBuffW(LPWSTR text, DWORD length);

// Letters (Unicode categories L*) and, for IsCharAlphaNumericW, decimal digits (Nd) of the Basic
// Multilingual Plane; a surrogate half is neither.
BOOL IsCharAlphaW(WCHAR c);
BOOL IsCharAlphaNumericW(WCHAR c);
// Single-character full-BMP mappings used by the functions above.
char16_t KxCharUpper(char16_t c);
char16_t KxCharLower(char16_t c);

// UTF-16 surrogates: a pair (high then low) encodes one character beyond the Basic Multilingual
// Plane; either half alone is ill-formed text.
inline bool KxIsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool KxIsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool KxIsSurrogatePair(char16_t high, char16_t low) { return KxIsHighSurrogate(high) && KxIsLowSurrogate(low); }

// The length of the longest prefix of at most max_units units that does not split a surrogate
// pair: when the cut would fall between the two halves of a pair, it falls before the pair.
// A negative max_units counts as 0; a shorter text keeps its own length.
inline size_t KxCutLength(const char16_t* text, size_t length, ptrdiff_t max_units) {
  if (max_units <= 0 || !text) return 0;
  const size_t cut = static_cast<size_t>(max_units);
  if (cut >= length) return length;
  return KxIsSurrogatePair(text[cut - 1], text[cut]) ? cut - 1 : cut;
}

// The value of an ASCII hexadecimal digit (either case); -1 for any other character.
inline int KxHexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// C-runtime style functions for UTF-16 strings (overloads beside the host's wchar_t ones).
size_t wcslen(const char16_t* s);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t count);
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t count);
char16_t* wcscpy(char16_t* dest, const char16_t* source);
char16_t* wcsncpy(char16_t* dest, const char16_t* source, size_t count);
char16_t* wcscat(char16_t* dest, const char16_t* source);
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* find);
char16_t* wcsstr(char16_t* s, const char16_t* find);
char16_t* _wcsupr(char16_t* s);
char16_t* _wcslwr(char16_t* s);
char16_t towupper(char16_t c);
char16_t towlower(char16_t c);
// White space as the designed platform classifies it: tab to carriage return, space, and the
// Unicode space characters (U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028/9, U+202F, U+205F, U+3000).
int iswspace(char16_t c);
int iswdigit(char16_t c);   // '0'..'9'
int iswxdigit(char16_t c);  // '0'..'9', 'a'..'f', 'A'..'F'

// Number parsing with 32-bit results: leading white space, a sign, and for base 16 (or 0) a
// "0x" prefix are accepted; base 0 picks 16 for "0x", 8 for a leading "0", else 10. Overflow
// gives LONG_MAX/LONG_MIN (0x7FFFFFFF/-0x80000000) for wcstol and ULONG_MAX for wcstoul, with
// errno = ERANGE; the end pointer is set past the digits, or to the start when there are none.
// wcstoul accepts a minus sign and negates the result in unsigned arithmetic, as C does.
LONG wcstol(const char16_t* s, char16_t** end, int base);
ULONG wcstoul(const char16_t* s, char16_t** end, int base);
int _wtoi(const char16_t* s);
LONG _wtol(const char16_t* s);
// Integer to text in radix 2..36 (lower-case digits); only radix 10 writes a minus sign.
// The buffer must hold the digits and the terminator (33 units for radix 2).
char16_t* _itow(int value, char16_t* buffer, int radix);
char16_t* _ltow(LONG value, char16_t* buffer, int radix);
char16_t* _ultow(ULONG value, char16_t* buffer, int radix);

// The 32-bit limits (the host's LONG_MAX is 64-bit): compare wcstol results with these.
#define KX_LONG_MAX ((LONG)0x7FFFFFFF)
#define KX_LONG_MIN ((LONG)(-0x7FFFFFFF - 1))
#define KX_ULONG_MAX ((ULONG)0xFFFFFFFFu)
