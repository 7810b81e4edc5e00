// Case folding of member and parameter names: two names are the same when their characters map
// to the same lower-case character one by one (KxCharLower, the full-BMP simple mapping). The
// hash is taken over the folded characters, so names that compare equal hash equally.
#pragma once

#include <cstdint>

#include "kx/text.h"

namespace kxdisp {

inline char16_t FoldChar(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return KxCharLower(c);
}

inline bool SameName(const OLECHAR* a, const OLECHAR* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (FoldChar(*a) != FoldChar(*b)) return false;
  return *a == *b;
}

// FNV-1a over the folded characters; *length receives the name's length.
inline uint32_t FoldedHash(const OLECHAR* name, uint32_t* length) {
  uint32_t hash = 2166136261u;
  const OLECHAR* p = name;
  for (; *p != 0; ++p) {
    hash ^= FoldChar(*p);
    hash *= 16777619u;
  }
  *length = static_cast<uint32_t>(p - name);
  return hash;
}

}  // namespace kxdisp
