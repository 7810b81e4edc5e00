// The version control a test hands out through its VCS (and IVersionedEntity.VC): a new CVCS
// bound to the link, the project, the test's key and its TEST_VCS_INFO record.
#pragma once

#include "kx/windows.h"

class CKxBaseField;
class CRemApiLinkXPtr;

namespace Global {

// E_POINTER for a null out; null and S_OK for a test that stands for a stored version; 1002
// "Project is not under version control can'not get VCS object" outside version control; null and
// S_OK when TEST_VCS_INFO says EXISTINVCS "NO"; else the new object. The record and the key are
// read under the entity's lock.
[[nodiscard]] HRESULT GetTestVcs(CKxBaseField& test, IDispatch* item, const CRemApiLinkXPtr& link, IDispatch** vcs);

}  // namespace Global
