// The data cache: record texts by category and key, taken once.
#include "connection/project_caches.h"
#include "runtime/cache/cache_settings.h"
#include "runtime/dates/record_merge.h"

int CProjectCaches::PutCachedData(const CBstr& category, const CBstr& key, const CBstr& recordText) {
  const int64_t now = CacheManager::NowSeconds();
  KxSectionLock lock(projectLock_);
  auto found = dataCache_.find(category);
  if (found == dataCache_.end()) {
    DataCategory entries;
    entries.emplace(key, DataEntry{recordText, now});
    dataCache_.emplace(category, std::move(entries));
    // Called under the project lock, as StartPurgeThread requires; for later categories it returns
    // at once because started_ is already set.
    StartPurgeThread(kDataPurge);
    return 0;
  }
  // One descent: the entry is made where the lookup ended when the key is new.
  auto [entry, added] = found->second.try_emplace(key);
  // The stored text goes in first and the new record second. The stamp is renewed after a merge
  // too, so each store restarts the age of the whole entry.
  entry->second.text = added ? recordText : Global::MergeRecordTexts(entry->second.text, recordText);
  entry->second.stored = now;
  return 0;
}

int CProjectCaches::GetCachedData(const CBstr& category, const CBstr& key, CBstr& text) {
  text = CBstr();
  KxSectionLock lock(projectLock_);
  auto found = dataCache_.find(category);
  if (found != dataCache_.end()) {
    auto entry = found->second.find(key);
    if (entry != found->second.end()) {
      text = entry->second.text;
      found->second.erase(entry);
    }
  }
  return text.IsEmpty() ? 1 : 0;
}

int CProjectCaches::RemoveCachedData(const CBstr& category, const CBstr& key, LONG maxAgeSeconds) {
  const int64_t now = CacheManager::NowSeconds();
  KxSectionLock lock(projectLock_);
  auto found = dataCache_.find(category);
  if (found == dataCache_.end()) return 1;
  if (key.IsEmpty()) {
    // The category itself stays in the map, empty, so the next store takes the try_emplace path.
    found->second.clear();
    return 1;
  }
  auto entry = found->second.find(key);
  if (entry == found->second.end()) return 1;
  // With a limit of 30, an entry 30 seconds old stays and one 31 seconds old goes; the answer is 0
  // both ways, so it does not tell the caller which happened.
  if (maxAgeSeconds != 0 && now - entry->second.stored <= static_cast<int64_t>(maxAgeSeconds)) return 0;
  found->second.erase(entry);
  return 0;
}

void CProjectCaches::SweepData(int64_t now) {
  const int64_t rate = Global::GetModuleValues().dataCacheRate;
  KxSectionLock lock(projectLock_);
  for (auto& category : dataCache_) {
    // Erasing from an unordered_map invalidates only iterators to the erased element, so the
    // collected ones stay usable until their own turn.
    std::vector<DataCategory::iterator> aged;
    for (auto entry = category.second.begin(); entry != category.second.end(); ++entry) {
      // An entry goes as soon as its age reaches the rate: stored at 100 with a rate of 60, it is
      // dropped by a sweep at 160.
      if (now - entry->second.stored >= rate) aged.push_back(entry);
    }
    for (auto entry : aged) category.second.erase(entry);
  }
}
