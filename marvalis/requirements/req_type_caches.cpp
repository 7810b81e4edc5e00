/*
 * Maps each type name to one entry that holds the field list and the name set together, so both
 * are stored and dropped as a unit. Lookups copy their answer out under the mutex.
 */
#include "requirements/req_type_caches.h"

#include "framework_seams.h"

CComPtr<IList> CRequirementTypeCaches::Fields(const std::u16string& type) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto found = entries_.find(type);
  return found == entries_.end() ? CComPtr<IList>() : found->second.fields;
}

bool CRequirementTypeCaches::FindRelevance(const std::u16string& type, const std::u16string& field, bool& relevant) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto found = entries_.find(type);
  // False leaves relevant untouched; a cached type without the field answers true with relevant
  // false.
  if (found == entries_.end()) return false;
  relevant = found->second.names.count(field) != 0;
  return true;
}

CComPtr<IList> CRequirementTypeCaches::Store(const std::u16string& type, const CComPtr<IList>& fields, NameSet names) {
  std::lock_guard<std::mutex> hold(mutex_);
  const auto [at, stored] = entries_.try_emplace(type, Entry{fields, std::move(names)});
  (void)stored;
  return at->second.fields;
}

void CRequirementTypeCaches::Clear() {
  // Outlives the inner block, so a list whose release calls back into the caches does not meet a
  // locked mutex.
  std::map<std::u16string, Entry> dropped;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    dropped.swap(entries_);
  }
}
