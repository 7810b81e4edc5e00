// The ids of list nodes made on this client and not committed yet: one process-wide counter,
// shared by every list of every project, that goes -1, -2, ... A project disconnection starts it
// again at -1, but only while no live node holds an id it gave out: two live nodes with one id
// would make a commit's answer re-key the wrong node. Safe from any thread.
#pragma once

#include "kx/windows.h"

namespace Global {

// The next new id; the node that takes it holds it until ReleaseListNodeId.
LONG NewListNodeId();
// The node that took a new id gives it up (it got the server's id, or it is gone).
void ReleaseListNodeId();
// Back to -1 for the next id unless some node still holds a new id. The disconnection's reset.
void ResetListNodeIds();

}  // namespace Global
