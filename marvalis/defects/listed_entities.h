// Tells the cached entities that a server reply names by a comma-separated id list: after a
// deletion the defect factory tells the change sets of each deleted defect, the change factory the
// defects of each deleted change set.
#pragma once

#include <functional>

#include "connection/server_link.h"
#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CBaseFactory;
class CFRec;
class CProjectData;
class CKxUserSession;

namespace Global {

// For each non-empty element of `ids`: the entity registered under the type code `code` and the key
// of an extensible id of the session's domain and project with that number and `table` as its type
// hears `event` with a copy of `text`. `refused`, when given, is called with each id whose answer is
// negative; the other ids are told all the same.
void NotifyListedEntities(CProjectData& project, CKxUserSession& session, const CRemApiLinkXPtr& link, LONG code,
                          const WCHAR* table, const WCHAR* ids, LONG event, const CBstr& text,
                          const std::function<void(const CBstr& id)>& refused = {});

// The records of a deletion reply's DATA item, each handed to `each` with the factory's project data
// and session: S_OK (also for a reply without DATA); 1021 when the factory's project is not
// connected; an exception becomes the factory's error.
HRESULT ForEachDeletedRecord(CBaseFactory& factory, const CBstr& reply,
                             const std::function<void(const CFRec& record, CProjectData& project,
                                                      CKxUserSession& session)>& each);

}  // namespace Global
