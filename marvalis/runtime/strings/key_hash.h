// cbstr_key_hash: the bucket hash of the hashed containers keyed by entity key texts (the object
// caches and the data cache). cbstr_hash (h := c + 5 * h) is the hash the caches are defined
// with, but its values collide for keys that differ only in their decimal tail ("...~ID:1017"
// and "...~ID:1101" and many more share one value: 10,000 keys of one table take about 1,600
// values), so every lookup compared several long keys. This hash reads the same upper-cased units,
// so keys that differ only in case still meet in one bucket under cbstr_is_equal; which bucket
// an entry lands in is seen by no caller.
#pragma once

#include <cstddef>

class CBstr;

struct cbstr_key_hash {
  size_t operator()(const CBstr& key) const;
};

// The matching equality: cbstr_is_equal's answer, found first for keys that are the same text
// unit by unit (a cache finds its keys as they were stored), which lstrcmpiW always takes as equal.
struct cbstr_key_equal {
  bool operator()(const CBstr& a, const CBstr& b) const;
};
