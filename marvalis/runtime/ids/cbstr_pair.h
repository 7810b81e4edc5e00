// Two strings that travel together: a record item's name and value, for one.
#pragma once

#include <vector>

#include "runtime/strings/cbstr.h"

class CBstrPair {
 public:
  CBstrPair(const WCHAR* first, const WCHAR* second) : first(first), second(second) {}
  CBstrPair(const CBstrPair& other) = default;
  CBstrPair& operator=(const CBstrPair& other) = default;

  CBstr first;
  CBstr second;
};

// The items of one record, in their order.
typedef std::vector<CBstrPair> CBstrPairList;
