#include "framework/field_set.h"

bool CFieldSet::Contains(const CBstr& name) const {
  for (const CBstr& each : names_) {
    if (lstrcmpiW(each, name) == 0) return true;
  }
  return false;
}
