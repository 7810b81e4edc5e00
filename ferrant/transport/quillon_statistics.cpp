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
  const std::u16string key = Folded(functionName);
  auto position = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const std::unique_ptr<TFunctionStatistics>& entry, const std::u16string& k) {
                                     return Folded(entry->FunctionName) < k;
                                   });
  if (position != entries_.end() && Folded((*position)->FunctionName) == key) return **position;
  position = entries_.insert(position, std::make_unique<TFunctionStatistics>(std::u16string(functionName)));
  return **position;
}

TFunctionStatistics& TQuillonStatistics::Item(int index) {
  if (index < 0 || index >= Count()) return default_;
  return *entries_[static_cast<size_t>(index)];
}

void TQuillonStatistics::Clear() {
  entries_.clear();
  default_ = TFunctionStatistics();
}
