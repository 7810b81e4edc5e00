// The sample server's common and user settings: categories of named values, one set shared by
// every user and one set per user, kept in memory for as long as the server runs. It answers the
// settings requests in the records the client reads: one record per category, "Category" and
// "Settings", the latter the text of one record per entry ("Name", "Value", "IS_SYSTEM").
// Names of categories and entries match without regard to case. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/server/field_record.h"

namespace kxsample {

class SampleSettings {
 public:
  // The settings a new server starts with: the shared and the user's "ClearCase" "View".
  explicit SampleSettings(const std::string& userName);

  // owner: the empty text for the shared settings, else the user's name.
  // Every category of the owner, as the project connection's answer carries them.
  std::string AllCategories(const std::string& owner) const;
  // "GetCommonSetting": one category, or every one for an empty name; with a value filter
  // ("*.*": every value; a name: that entry only) or without one (every entry).
  std::string Read(const std::string& owner, std::string_view category,
                   const std::optional<std::string>& filter) const;
  // "PostCommonSetting" records: "Attr" 1 removes the entry, any other state stores "Value" (an
  // absent value keeps the stored one). Records without a category or a name are refused whole
  // (false, nothing changed).
  bool Post(const std::string& userName, const std::vector<kxtest::FieldItems>& records);
  // "DeleteCommonSetting": the category goes with its entries.
  void DeleteCategory(const std::string& owner, std::string_view category);

 private:
  struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Category = std::map<std::string, std::string, NoCaseLess>;
  using Owner = std::map<std::string, Category, NoCaseLess>;

  static std::string CategoryRecord(const std::string& name, const Category& entries,
                                    const std::optional<std::string>& filter);

  mutable std::mutex lock_;
  std::map<std::string, Owner, NoCaseLess> owners_;
};

}  // namespace kxsample
