// C-runtime style string functions for UTF-16 text; case folding is that of the "C" locale.
#include "kx/text.h"

namespace {
// Folding moves A to Z by the fixed distance of 32 between the cases, so u'A' (65) becomes u'a'
// (97). Accented letters and surrogates pass unchanged.
inline char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
inline char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
}  // namespace

size_t wcslen(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

int wcscmp(const char16_t* a, const char16_t* b) { return wcsncmp(a, b, SIZE_MAX); }

// Orders by unsigned code unit, not linguistically. wcscmp passes SIZE_MAX, so in practice a
// difference or the terminator ends its loop.
int wcsncmp(const char16_t* a, const char16_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    // The two units are equal here, so a zero ends both texts at once; going on would read past
    // their terminators.
    if (!a[i]) return 0;
  }
  return 0;
}

int _wcsicmp(const char16_t* a, const char16_t* b) { return _wcsnicmp(a, b, SIZE_MAX); }

int _wcsnicmp(const char16_t* a, const char16_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Folding to lower case decides how letters sort against the signs between the two alphabets:
    // u'_' (95) comes before u'a' (97), though it would follow u'A' (65).
    char16_t ca = AsciiLower(a[i]), cb = AsciiLower(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
  return 0;
}

char16_t* wcscpy(char16_t* dest, const char16_t* source) {
  char16_t* d = dest;
  while ((*d++ = *source++)) {
  }
  return dest;
}

// A source of count units or more leaves dest without a terminator; after a shorter one, the rest
// of dest up to count is filled with zeros.
char16_t* wcsncpy(char16_t* dest, const char16_t* source, size_t count) {
  size_t i = 0;
  for (; i < count && source[i]; ++i) dest[i] = source[i];
  for (; i < count; ++i) dest[i] = 0;
  return dest;
}

char16_t* wcscat(char16_t* dest, const char16_t* source) {
  wcscpy(dest + wcslen(dest), source);
  return dest;
}

const char16_t* wcschr(const char16_t* s, char16_t c) {
  for (;; ++s) {
    // The match is tested before the end, so a search for 0 returns the terminator instead of
    // nullptr.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
char16_t* wcschr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(s), c)); }

const char16_t* wcsrchr(const char16_t* s, char16_t c) {
  const char16_t* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
char16_t* wcsrchr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(s), c)); }

const char16_t* wcsstr(const char16_t* s, const char16_t* find) {
  if (!*find) return s;
  for (; *s; ++s) {
    // The terminator of s cannot equal a nonzero unit of find, so the comparison stops there at
    // the latest.
    size_t i = 0;
    while (find[i] && s[i] == find[i]) ++i;
    if (!find[i]) return s;
  }
  return nullptr;
}
char16_t* wcsstr(char16_t* s, const char16_t* find) {
  return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(s), find));
}

char16_t* _wcsupr(char16_t* s) {
  for (char16_t* p = s; *p; ++p) *p = AsciiUpper(*p);
  return s;
}

char16_t* _wcslwr(char16_t* s) {
  for (char16_t* p = s; *p; ++p) *p = AsciiLower(*p);
  return s;
}

char16_t towupper(char16_t c) { return AsciiUpper(c); }
char16_t towlower(char16_t c) { return AsciiLower(c); }

int iswspace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

int iswdigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int iswxdigit(char16_t c) { return iswdigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
