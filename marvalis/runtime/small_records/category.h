// The common-settings records: a category (its name, its values by setting name, its change mark
// and whether every value is in memory) and the map of categories by name. Both order their names
// without regard to case. A category is always held through RefPtr<CCategory>; its owner guards it.
#pragma once

#include <map>

#include "runtime/com/ref_ptr.h"
#include "runtime/small_records/settings_value.h"

class CCategory {
 public:
  explicit CCategory(const CBstr& name) : name_(name) {}

  CBstr name_;
  std::map<CBstr, CSettingsValue, CBstrLessNoCase> values_;
  LONG flags_ = 0;  // the change mark: 0 nothing to send, 1 to be deleted, 3 an entry changed
  // Every value of the category is in memory, so a name that is not found does not exist.
  bool complete_ = false;
};

class CCategoryMap : public std::map<CBstr, RefPtr<CCategory>, CBstrLessNoCase> {
 public:
  // Erases every entry, releasing each category, and leaves the map empty.
  void Clear() { clear(); }
};
