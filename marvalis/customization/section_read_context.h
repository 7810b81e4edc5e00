// What one reading of a customization record may do: which sections it may fill, and whether the
// workflow flags go back to FALSE before it reads (every read on the caller's thread does so).
#pragma once

#include <set>

#include "customization/customization.h"
#include "runtime/strings/cbstr.h"

struct CCustomization::SectionReadContext {
  // The section names the read may fill, in any letter case.
  std::set<CBstr, CBstrLessNoCase> names;
  bool resetWorkflow = false;

  bool Has(const WCHAR* name) const { return names.count(CBstr(name)) > 0; }
};
