/*
 * Searches a fetch level's names in two ways: a linear scan that ignores case, and a binary search
 * by exact text that needs the names already sorted by Before.
 */
#include "framework/field_set.h"

#include <algorithm>

namespace {

bool Before(const CBstr& left, const CBstr& right) { return left.Compare(right) < 0; }

}  // namespace

bool CFieldSet::Contains(const CBstr& name) const {
  for (const CBstr& each : names_) {
    if (lstrcmpiW(each, name) == 0) return true;
  }
  return false;
}

bool CFieldSet::Holds(const CBstr& name) const {
  auto at = std::lower_bound(names_.begin(), names_.end(), name, Before);
  return at != names_.end() && at->Compare(name) == 0;
}

// Inserting at the lower bound keeps the order that later searches rely on; a duplicate leaves the
// change count as it was.
bool CFieldSet::Insert(const CBstr& name) {
  auto at = std::lower_bound(names_.begin(), names_.end(), name, Before);
  if (at != names_.end() && at->Compare(name) == 0) return false;
  names_.insert(at, name);
  ++changeCount_;
  return true;
}

bool CFieldSet::Remove(const CBstr& name) {
  auto at = std::lower_bound(names_.begin(), names_.end(), name, Before);
  if (at == names_.end() || at->Compare(name) != 0) return false;
  names_.erase(at);
  ++changeCount_;
  return true;
}
