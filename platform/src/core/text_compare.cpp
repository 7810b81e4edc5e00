// The linguistic comparisons lstrcmpW/lstrcmpiW (see kx/text.h for the order).
#include "kx/text.h"

namespace {

// The order of ASCII white space, punctuation and symbols in the default sort.
constexpr char16_t kAsciiSymbolOrder[] = u"\t\n\v\f\r !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";

// Base letters of U+00C0..U+017F; '?' marks characters that are not an accented Latin letter
// (expansions and letters of their own, handled separately), '#' a symbol.
constexpr char kLatinBase[] =
    "AAAAAA?CEEEEIIII"  // C0
    "DNOOOOO#OUUUUY??"  // D0
    "aaaaaa?ceeeeiiii"  // E0
    "dnooooo#ouuuuy?y"  // F0
    "AaAaAaCcCcCcCcDd"  // 100
    "DdEeEeEeEeEeGgGg"  // 110
    "GgGgHhHhIiIiIiIi"  // 120
    "IiIiJjKkkLlLlLlL"  // 130
    "lLlNnNnNnnNnOoOo"  // 140
    "Oo??RrRrRrSsSsSs"  // 150
    "SsTtTtTtUuUuUuUu"  // 160
    "UuUuWwYyYZzZzZzs";  // 170

// The combining mark of each letter of U+00C0..U+017F that is its base letter with one mark, so
// that a base letter followed by the mark weighs as the precomposed letter. ' ' marks none;
// the others stand for the marks listed in MarkCode.
constexpr char kLatinMark[] =
    "`'^~:o ,`'^:`'^:"  // C0
    " ~`'^~:  `'^:'  "  // D0
    "`'^~:o ,`'^:`'^:"  // E0
    " ~`'^~:  `'^:' :"  // F0
    "--uu;;''^^..vvvv"  // 100
    "  --uu..;;vv^^uu"  // 110
    "..,,^^  ~~--uu;;"  // 120
    ".   ^^,, '',,vv "  // 130
    "   '',,vv   --uu"  // 140
    "\"\"  '',,vv''^^,,"  // 150
    "vv,,vv  ~~--uuoo"  // 160
    "\"\";;^^^^:''..vv ";  // 170
static_assert(sizeof(kLatinMark) == sizeof(kLatinBase), "one mark for every letter");

// The letter of kLatinMark for a combining mark, 0 for another character.
char MarkCode(char16_t c) {
  switch (c) {
    case 0x300: return '`';   // grave
    case 0x301: return '\'';  // acute
    case 0x302: return '^';   // circumflex
    case 0x303: return '~';   // tilde
    case 0x304: return '-';   // macron
    case 0x306: return 'u';   // breve
    case 0x307: return '.';   // dot above
    case 0x308: return ':';   // diaeresis
    case 0x30A: return 'o';   // ring
    case 0x30B: return '"';   // double acute
    case 0x30C: return 'v';   // caron
    case 0x327: return ',';   // cedilla
    case 0x328: return ';';   // ogonek
    default: return 0;
  }
}

// The precomposed Latin letter of a base letter and a combining mark, 0 when there is none.
char16_t Compose(char16_t base, char16_t mark) {
  const char code = MarkCode(mark);
  if (!code || base >= 0x80) return 0;
  for (char16_t c = 0xC0; c <= 0x17F; ++c)
    if (kLatinMark[c - 0xC0] == code && kLatinBase[c - 0xC0] == static_cast<char>(base)) return c;
  return 0;
}

enum : uint32_t {
  kGroupSymbol = 0x100,
  kGroupOtherSymbol = 0x1000,
  kGroupDigit = 0x20000,
  kGroupLatin = 0x30000,
  kGroupOtherLetter = 0x40000,
};

struct Element {
  uint32_t primary;
  uint16_t accent;
  uint8_t upper;
};

enum class Kind { Ignored, Special, Weighted };

bool IsSymbolBlock(char16_t c) {
  return (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF20) || (c >= 0xD800 && c <= 0xDFFF);
}

uint32_t LatinPrimary(char letter) {
  char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter + 32) : letter;
  return kGroupLatin + static_cast<uint32_t>(lower - 'a') * 4;
}

// Classifies one character; fills up to two elements (expansions) and returns their count.
Kind Classify(char16_t c, Element out[2], int& count) {
  count = 1;
  if (c < 0x20 && !(c >= 0x09 && c <= 0x0D)) return Kind::Ignored;
  if (c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFEFF || (c >= 0x200B && c <= 0x200F)) return Kind::Ignored;
  if (c == u'\'' || c == u'-' || c == 0xAD || c == 0x2010 || c == 0x2011) return Kind::Special;
  if (c < 0x80) {
    if (c >= u'0' && c <= u'9') {
      out[0] = {kGroupDigit + (c - u'0'), 0, 0};
    } else if ((c | 0x20) >= u'a' && (c | 0x20) <= u'z') {
      out[0] = {LatinPrimary(static_cast<char>(c)), 0, static_cast<uint8_t>(c <= u'Z')};
    } else {
      out[0] = {kGroupSymbol, 0, 0};
      for (int i = 0; kAsciiSymbolOrder[i]; ++i)
        if (kAsciiSymbolOrder[i] == c) out[0] = {kGroupSymbol + static_cast<uint32_t>(i), 0, 0};
    }
    return Kind::Weighted;
  }
  char16_t lower = KxCharLower(c);
  uint8_t upper = lower != c;
  if (c >= 0xC0 && c <= 0x17F) {
    char base = kLatinBase[c - 0xC0];
    if (base == '#') {
      out[0] = {kGroupOtherSymbol + c, 0, 0};
      return Kind::Weighted;
    }
    if (base != '?') {
      out[0] = {LatinPrimary(base), lower, upper};
      return Kind::Weighted;
    }
    const char* expansion = nullptr;
    if (c == 0xDF) expansion = "ss";
    if (c == 0xC6 || c == 0xE6) expansion = "ae";
    if (c == 0x152 || c == 0x153) expansion = "oe";
    if (expansion) {
      count = 2;
      out[0] = {LatinPrimary(expansion[0]), 0, upper};
      out[1] = {LatinPrimary(expansion[1]), static_cast<uint16_t>(c == 0xDF ? 1 : 0), upper};
      return Kind::Weighted;
    }
  }
  if ((c >= 0xA0 && c < 0xC0) || c == 0xD7 || c == 0xF7 || IsSymbolBlock(c)) {
    out[0] = {kGroupOtherSymbol + c, 0, 0};
    return Kind::Weighted;
  }
  out[0] = {kGroupOtherLetter + lower, 0, upper};
  return Kind::Weighted;
}

// Walks the weighted elements of a zero-terminated string.
class ElementReader {
 public:
  explicit ElementReader(LPCWSTR s) : s_(s) {}
  bool Next(Element& e) {
    if (pending_ < pending_count_) {
      e = buffer_[pending_++];
      return true;
    }
    while (*s_) {
      int count = 0;
      char16_t c = *s_++;
      if (const char16_t composed = *s_ ? Compose(c, *s_) : 0) {
        c = composed;
        ++s_;
      }
      Kind kind = Classify(c, buffer_, count);
      if (kind != Kind::Weighted) continue;
      e = buffer_[0];
      pending_ = 1;
      pending_count_ = count;
      return true;
    }
    return false;
  }

 private:
  LPCWSTR s_;
  Element buffer_[2] = {};
  int pending_ = 0;
  int pending_count_ = 0;
};

template <class Key>
int ComparePass(LPCWSTR a, LPCWSTR b, Key key) {
  ElementReader ra(a), rb(b);
  for (;;) {
    Element ea{}, eb{};
    bool ha = ra.Next(ea), hb = rb.Next(eb);
    if (!ha || !hb) return ha == hb ? 0 : (ha ? 1 : -1);
    auto ka = key(ea), kb = key(eb);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
}

// Tie-break on hyphens and apostrophes: the text with fewer (or later) ones sorts first.
int CompareSpecials(LPCWSTR a, LPCWSTR b) {
  auto next_special = [](LPCWSTR& p, int& pos) -> char16_t {
    for (; *p; ++p, ++pos) {
      Element e[2];
      int n;
      if (Classify(*p, e, n) == Kind::Special) {
        char16_t c = *p++;
        ++pos;
        return c;
      }
    }
    return 0;
  };
  int pa = 0, pb = 0;
  for (;;) {
    char16_t ca = next_special(a, pa), cb = next_special(b, pb);
    if (!ca || !cb) return (ca != 0) - (cb != 0);
    if (pa != pb) return pa > pb ? -1 : 1;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
}

// Characters that weigh nothing in the passes above still tell two texts apart when both hold
// them: the first pair that differs decides by code ("\x01" before "\x02"). A text that runs out
// of them first decides nothing, so "ab\x01" and "ab" stay equal.
int CompareIgnored(LPCWSTR a, LPCWSTR b) {
  auto next_ignored = [](LPCWSTR& p) -> char16_t {
    for (; *p; ++p) {
      Element e[2];
      int n;
      if (Classify(*p, e, n) == Kind::Ignored) return *p++;
    }
    return 0;
  };
  for (;;) {
    const char16_t ca = next_ignored(a), cb = next_ignored(b);
    if (!ca || !cb) return 0;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
}

// Printable ASCII but the hyphen and the apostrophe: one weighted element each, no accent, so
// such texts compare by the letters' order with case deciding last. 0 marks any other character.
struct PlainWeights {
  uint32_t primary[0x80] = {};
  PlainWeights() {
    for (char16_t c = 0x20; c < 0x7F; ++c) {
      Element e[2];
      int n = 0;
      if (Classify(c, e, n) == Kind::Weighted) primary[c] = e[0].primary + 1;
    }
  }
};

// Whether the rest of a text is plain to its end.
bool PlainToEnd(LPCWSTR s, const uint32_t* weights) {
  for (; *s; ++s)
    if (*s >= 0x80 || !weights[*s]) return false;
  return true;
}

// The comparison of two texts made of plain characters up to where they are decided, which is
// most texts the object model compares (keys, names, ids); false leaves it to the full passes.
bool ComparePlain(LPCWSTR a, LPCWSTR b, bool ignore_case, int& result) {
  static const PlainWeights table;
  const uint32_t* weights = table.primary;
  int upper = 0;
  for (;; ++a, ++b) {
    const char16_t ca = *a, cb = *b;
    if (!ca || !cb) {
      if (ca || cb) {
        if (!PlainToEnd(ca ? a : b, weights)) return false;
        result = ca ? 1 : -1;
      } else {
        result = ignore_case ? 0 : upper;
      }
      return true;
    }
    if (ca >= 0x80 || cb >= 0x80) return false;
    const uint32_t wa = weights[ca], wb = weights[cb];
    if (!wa || !wb) return false;
    if (wa != wb) {
      result = wa < wb ? -1 : 1;
      return true;
    }
    // Same letter: lower case sorts before upper case, the first such difference deciding.
    if (!upper && ca != cb) upper = ca > cb ? -1 : 1;
  }
}

// Texts equal character for character (or, ignoring case, differing only in the case of ASCII
// letters) compare equal in every pass.
bool SameText(LPCWSTR a, LPCWSTR b, bool ignore_case) {
  for (;; ++a, ++b) {
    const char16_t ca = *a, cb = *b;
    if (ca == cb) {
      if (!ca) return true;
      continue;
    }
    const char16_t fa = ca | 0x20, fb = cb | 0x20;
    if (!ignore_case || ca >= 0x80 || cb >= 0x80 || fa != fb || fa < u'a' || fa > u'z') return false;
  }
}

int Compare(LPCWSTR a, LPCWSTR b, bool ignore_case) {
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  int plain = 0;
  if (ComparePlain(a, b, ignore_case, plain)) return plain;
  if (SameText(a, b, ignore_case)) return 0;
  if (int r = ComparePass(a, b, [](const Element& e) { return e.primary; })) return r;
  if (int r = ComparePass(a, b, [](const Element& e) { return e.accent; })) return r;
  if (!ignore_case)
    if (int r = ComparePass(a, b, [](const Element& e) { return e.upper; })) return r;
  if (int r = CompareSpecials(a, b)) return r;
  return CompareIgnored(a, b);
}

}  // namespace

int lstrcmpW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, false); }
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return Compare(a, b, true); }

LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR source) {
  if (!dest || !source) return nullptr;
  LPWSTR d = dest;
  while ((*d++ = *source++)) {
  }
  return dest;
}

LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR source, int max_count) {
  if (!dest || !source || max_count <= 0) return nullptr;
  int i = 0;
  for (; i + 1 < max_count && source[i]; ++i) dest[i] = source[i];
  dest[i] = 0;
  return dest;
}

LPWSTR lstrcatW(LPWSTR dest, LPCWSTR source) {
  if (!dest || !source) return nullptr;
  lstrcpyW(dest + lstrlenW(dest), source);
  return dest;
}
