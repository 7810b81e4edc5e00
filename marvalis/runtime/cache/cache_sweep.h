// One sweep of the cache folder: measure it, list its items, and delete the oldest ones until
// the folder fits its limit again, sparing the test in use, the three newest tests, attachments
// younger than a week and the "guifiles" items.
#pragma once

#include <vector>

#include "kx/windows.h"
#include "runtime/cache/cache_stop.h"
#include "runtime/strings/cbstr.h"

struct CCacheSweepResult {
  ULONGLONG folderSize = 0;    // as scanned, after stray files were removed
  ULONGLONG amountToFree = 0;  // 0 when the folder already fits
  ULONGLONG freed = 0;         // bytes actually removed
  LONG testCount = 0;          // tests found by the scan
  std::vector<CBstr> deleted;  // items removed whole, oldest first
  std::vector<CBstr> failed;   // items whose removal failed in part or whole
  bool stopped = false;        // a stop request ended the sweep early
};

// Tests are kept while no more than this many remain.
inline constexpr LONG kTestsAlwaysKept = 3;

// Sweeps `folder` down to `limitBytes`. `currentTest` is the path of the test in use: an item
// whose path occurs in it (letter case aside) is never deleted. `nowSeconds` (since 1970, UTC)
// dates the attachments.
CCacheSweepResult SweepCacheFolder(const CBstr& folder, ULONGLONG limitBytes, const CBstr& currentTest,
                                   LONGLONG nowSeconds, const CacheStopCheck& stopRequested = {});
