// What one reading of a customization record may do: which sections it may fill, whether the
// workflow flags go back to FALSE before it reads (every read on the caller's thread does so), and
// whether the record came from the server (and is kept in the cache files).
#pragma once

#include <set>

#include "customization/customization.h"
#include "runtime/strings/cbstr.h"

struct CCustomization::SectionReadContext {
  // The section names the read may fill, in any letter case.
  std::set<CBstr, CBstrLessNoCase> names;
  bool resetWorkflow = false;
  // The record is a server answer: each section read is also written to its cache file.
  bool fromServer = false;
  // The request asked for the logged-in user alone (item Users = "LOAD_LOGGED_IN_USER"): the
  // answer's Users item is that user, not the users section.
  bool loggedInUserRequested = false;
  // The loader thread's read: each section's gate opens right after its load, and a failed load
  // is kept and the read goes on.
  bool background = false;
  // The loader's locks (background reads): the gates it opens and the groups-read signal it waits for.
  const CCustomizationLoadLocks::Hold* loaderLocks = nullptr;

  bool Has(const WCHAR* name) const { return names.count(CBstr(name)) > 0; }
};
