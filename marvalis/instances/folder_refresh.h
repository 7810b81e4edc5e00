// A folder's refresh that reaches what is loaded below it: the test folders' answer to a client's
// Refresh and to the refresh event (13) of their parent folder.
#pragma once

#include "kx/windows.h"

class CKxBaseField;
class CRemApiLinkXPtr;

namespace Global {

// Refreshes the folder from the server (forced), then sends the refresh event with the folder's
// id as its text to the folder's subscribers of kind 10 (its loaded tests), then to those of kind
// 1 (its loaded sub-folders, which run this in turn). A failed refresh notifies nobody; a failed
// notification of the tests ends the call before the sub-folders hear. The answer is the
// sub-folders' notification's.
//
// The entity lock is held for the refresh only (the refresh takes it itself): the subscribers
// answer outside it, so a sub-folder or test that posts and tells its father does not wait on a
// lock its father's thread holds.
[[nodiscard]] HRESULT RefreshAndNotifyChildren(CKxBaseField& folder, const CRemApiLinkXPtr& link);

}  // namespace Global
