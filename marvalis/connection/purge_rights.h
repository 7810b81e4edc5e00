// The rights the purges of runs and of a test set's executions check: deleting rows of a table (a
// privileged login (field-check bypass), a user in the first group, a table without a
// TB_GRANT_DELETE group mask, or a mask that shares a group with the user's) and changing the
// status of test instances (TC_STATUS of TESTCYCL).
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;

namespace Global {

// Raises ITEM_E_NO_REMOVE (1422) "You do not have the required permissions to execute this
// action." unless the user may delete rows of the table; KxOLE_DBNOTCONNECTED without a session;
// the failure of reaching the project's customization as its COM error.
void RaiseUnlessTableDeleteAllowed(const CRemApiLinkXPtr& link, const WCHAR* table);
// Raises the same 1422 unless the user may change TC_STATUS of TESTCYCL.
void RaiseUnlessTestInstanceStatusAllowed(const CRemApiLinkXPtr& link);

}  // namespace Global
