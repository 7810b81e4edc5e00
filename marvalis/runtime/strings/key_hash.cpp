#include "runtime/strings/key_hash.h"

#include <cstdint>

#include "kx/text.h"
#include "runtime/strings/cbstr.h"

size_t cbstr_key_hash::operator()(const CBstr& key) const {
  // FNV-1a over the upper-cased units, then a 64-bit finaliser so that the low bits, which pick
  // the bucket, depend on every unit.
  const WCHAR* text = key.GetString();
  uint64_t h = 0xcbf29ce484222325ull;
  for (int i = 0; i < key.GetLength(); ++i) {
    h ^= KxCharUpper(text[i]);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<size_t>(h);
}
