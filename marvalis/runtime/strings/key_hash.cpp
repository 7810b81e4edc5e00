#include "runtime/strings/key_hash.h"

#include <algorithm>
#include <cstdint>

#include "kx/text.h"
#include "runtime/strings/cbstr.h"

size_t cbstr_key_hash::operator()(const CBstr& key) const {
  // FNV-1a over the upper-cased units, then a 64-bit finaliser so that the low bits, which pick
  // the bucket, depend on every unit.
  const WCHAR* text = key.GetString();
  uint64_t h = 0xcbf29ce484222325ull;
  const int length = key.GetLength();
  for (int i = 0; i < length; ++i) {
    // ASCII is upper-cased here as KxCharUpper does it, without the call.
    const WCHAR unit = text[i];
    h ^= unit < 0x80 ? (unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit) : KxCharUpper(unit);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<size_t>(h);
}

bool cbstr_key_equal::operator()(const CBstr& a, const CBstr& b) const {
  const int length = a.GetLength();
  if (length == b.GetLength() && std::equal(a.GetString(), a.GetString() + length, b.GetString())) return true;
  return lstrcmpiW(a, b) == 0;
}
