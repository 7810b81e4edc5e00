// The two steps of the process-wide project map that the connection takes: entering a project when
// a connection opens it, and leaving it when a connection closes it. Both run under ProjectMap_CS;
// the map's structure lock is taken inside them only around the find, the insertion and the
// erasure.
#pragma once

#include "connection/project_data.h"

namespace Global {

// Under ProjectMap_CS: key absent -> a new CProjectData(sessionText) inserted (count 1); present
// and not reconnecting -> its count + 1; present and reconnecting -> unchanged. out (optional)
// receives the entry. E_UNEXPECTED while the module has no project map.
HRESULT EnterProjectMap(const CBstr& projectKey, const CBstr& sessionText, bool reconnect,
                        ProjectDataRef* out = nullptr);

// The caller holds ProjectMap_CS. Count - 1; at 0 Shutdown and erase (the map's reference is
// dropped after the structure lock is left); otherwise DropConnectionLists(connectionId), the
// connection being known by the serial number of its link's shared context. Returns false (doing
// nothing) for an absent key.
bool LeaveProjectMap(const CBstr& projectKey, ULONGLONG connectionId);

}  // namespace Global
