// The common-settings records: a category (its name, its values by setting name, a flag word)
// and the map of categories by name. Both order their names without regard to case. A category
// is always held through RefPtr<CCategory>; its owner guards it.
#pragma once

#include <map>

#include "runtime/com/ref_ptr.h"
#include "runtime/small_records/settings_value.h"

class CCategory {
 public:
  explicit CCategory(const CBstr& name) : name_(name) {}

  CBstr name_;
  std::map<CBstr, CSettingsValue, CBstrLessNoCase> values_;
  LONG flags_ = 0;
};

class CCategoryMap : public std::map<CBstr, RefPtr<CCategory>, CBstrLessNoCase> {
 public:
  // Erases every entry, releasing each category, and leaves the map empty.
  void Clear() { clear(); }
};
