/*
 * Keeps the entries in a vector sorted by folded name, so lookup is a binary search and Item can
 * index in name order.
 */
#include "transport/quillon_statistics.h"

#include <algorithm>

#include "support/case_folding.h"

namespace {

std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  LowerCaseInPlace(folded);
  return folded;
}

}  // namespace

TFunctionStatistics& TQuillonStatistics::Lookup(std::u16string_view functionName) {
  if (functionName.empty()) return default_;
  std::u16string key = Folded(functionName);
  auto position = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& entry, const std::u16string& k) { return entry.key < k; });
  if (position != entries_.end() && position->key == key) return *position->statistics;
  // Inserting shifts the entries but not the heap objects they point to, so references handed out
  // earlier survive. "GetUser" and then "GETUSER" share the key "getuser" and one entry, built
  // with the first spelling.
  position = entries_.insert(
      position, Entry{std::move(key), std::make_unique<TFunctionStatistics>(std::u16string(functionName))});
  return *position->statistics;
}

TFunctionStatistics& TQuillonStatistics::Item(int index) {
  if (index < 0 || index >= Count()) return default_;
  return *entries_[static_cast<size_t>(index)].statistics;
}

void TQuillonStatistics::Clear() {
  entries_.clear();
  default_ = TFunctionStatistics();
}
