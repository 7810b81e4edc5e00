/*
 * Keeps settings in nested maps, from owner to category to entry, and writes them out as field
 * records in which a category's entries are nested as text. The shared settings live under the
 * empty owner name, beside those of the users. Reads, posts and deletions take the same mutex, so
 * each sees the maps between whole operations.
 */
#include "sample_settings.h"

#include <algorithm>
#include <cctype>

#include "support/server/http_head.h"

namespace kxsample {

namespace {

// With duplicate fields the first one wins. An absent field gives nullopt, which callers can tell
// from an empty value.
std::optional<std::string> ItemOf(const kxtest::FieldItems& items, std::string_view name) {
  for (const auto& [key, value] : items) {
    if (kxtest::EqualsNoCase(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace

// std::tolower is undefined for negative char values, hence the casts. "View" and "VIEW" are one
// key, and the map keeps the spelling inserted first.
bool SampleSettings::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

SampleSettings::SampleSettings(const std::string& userName) {
  owners_[""]["ClearCase"]["View"] = "C:\\views\\shared";
  owners_[userName]["ClearCase"]["View"] = "C:\\views\\" + userName;
}

std::string SampleSettings::CategoryRecord(const std::string& name, const Category& entries,
                                           const std::optional<std::string>& filter) {
  std::string settings;
  for (const auto& [entry, value] : entries) {
    // A filter that matches no entry still yields the category's record, with empty settings.
    if (filter && *filter != "*.*" && !kxtest::EqualsNoCase(entry, *filter)) continue;
    settings += kxtest::WriteFieldRecord({{"Name", entry}, {"Value", value}, {"IS_SYSTEM", "N"}});
  }
  return kxtest::WriteFieldRecord({{"Category", name}, {"Settings", settings}});
}

// Read takes the lock, which is not recursive, so it must not be held here.
std::string SampleSettings::AllCategories(const std::string& owner) const { return Read(owner, "", std::nullopt); }

std::string SampleSettings::Read(const std::string& owner, std::string_view category,
                                 const std::optional<std::string>& filter) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = owners_.find(owner);
  if (found == owners_.end()) return {};
  std::string text;
  for (const auto& [name, entries] : found->second) {
    if (!category.empty() && !kxtest::EqualsNoCase(name, category)) continue;
    text += CategoryRecord(name, entries, filter);
  }
  return text;
}

bool SampleSettings::Post(const std::string& userName, const std::vector<kxtest::FieldItems>& records) {
  // All records are checked before the first change, so a refused batch leaves nothing half
  // applied. A name may be empty but must be present.
  for (const kxtest::FieldItems& record : records) {
    if (ItemOf(record, "Category").value_or("").empty() || !ItemOf(record, "Name")) return false;
  }
  std::lock_guard<std::mutex> guard(lock_);
  for (const kxtest::FieldItems& record : records) {
    const std::string owner = kxtest::EqualsNoCase(ItemOf(record, "Private").value_or("N"), "Y") ? userName : "";
    // Indexing creates a missing owner or category, even if the record then only removes an entry.
    Category& entries = owners_[owner][*ItemOf(record, "Category")];
    const std::string name = *ItemOf(record, "Name");
    if (ItemOf(record, "Attr").value_or("") == "1") {
      entries.erase(name);
    } else if (const auto value = ItemOf(record, "Value")) {
      entries[name] = *value;
    } else {
      // Leaves a stored value as it is; a new entry starts empty.
      entries.try_emplace(name);
    }
  }
  return true;
}

void SampleSettings::DeleteCategory(const std::string& owner, std::string_view category) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = owners_.find(owner);
  if (found == owners_.end()) return;
  // The transparent comparator allows a lookup by string_view without building a string.
  const auto entry = found->second.find(category);
  if (entry != found->second.end()) found->second.erase(entry);
}

}  // namespace kxsample
