// An item of a version-control reply or record as text: empty when the record lacks it.
#pragma once

#include "runtime/records/cfrec.h"
#include "runtime/strings/cbstr.h"

namespace Global {

inline CBstr VcsItemText(const CFRec& record, const WCHAR* name) {
  const WCHAR* value = record.GetValue(name);
  return CBstr(value ? value : u"");
}

}  // namespace Global
