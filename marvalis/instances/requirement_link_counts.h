// The requirements' new link counts that a link reply carries: each record of its MORE_INFO item
// that has a REQID tells the cached requirement of that id (an extensible id "REQ" of the session's
// domain and project, type code 7) event 30 with the record's LINK_COUNT; records without REQID are
// skipped. Used after links are deleted (the link factories) and after a link is created (the link).
#pragma once

#include "connection/server_link.h"
#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CProjectData;

namespace Global {

// The first negative answer, which ends the walk; else the last answer (1 for a requirement that
// is not cached), 0 when no record had a REQID. A null or empty MORE_INFO text tells nobody.
LONG NotifyRequirementLinkCounts(const WCHAR* moreInfo, const CBstr& domain, const CBstr& project,
                                 CProjectData& projectData, const CRemApiLinkXPtr& link);

}  // namespace Global
