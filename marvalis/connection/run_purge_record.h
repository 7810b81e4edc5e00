// The request of the server's run purge, and what its reply names.
#pragma once

#include <vector>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace RunPurge {

struct Request {
  const WCHAR* testSetFilter = u"";
  const WCHAR* runFilter = u"";
  LONG keepLast = 0;
  const VARIANT* dateUnit = nullptr;
  LONG unitCount = 0;
  bool stepsOnly = false;
};

// IDS, KEEPLAST, UNITS, STEPS_ONLY "Y" (only for steps only), then for a date OLDERDATE as
// "month/day/year" (and KXDATE_PURGE "5" when the unit count is 5), for a text or an integer
// OLDERTHAN with its text, and RUNS. A date without calendar form raises 5100 "Parameter Type is
// Invalid".
CBstr RecordText(const Request& request);

// A test instance whose runs were purged, and its test.
struct PurgedTest {
  LONG testInstance = 0;
  LONG test = 0;
};

// The reply's first record: the run numbers of "RUNS" and the tests of "TSTESTS" (their "ID"s are
// "instance~test~unused").
void ReadReply(const CBstr& reply, std::vector<LONG>& runs, std::vector<PurgedTest>& tests);

}  // namespace RunPurge
