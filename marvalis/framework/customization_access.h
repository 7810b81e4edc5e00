// What the entities and factories ask of their project's customization: the customization object
// itself, the default subtype of a table, and the permission checks. The customization is made and
// loaded with the project when the project has none yet.
#pragma once

#include "customization/permission_checks.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

class CProjectData;
class CRemApiLinkXPtr;

namespace Global {

// S_OK with the project's customization object (under the project data's lock while it is made);
// the customization's failure as it came.
[[nodiscard]] HRESULT GetCustomizationObject(CProjectData& project, const CRemApiLinkXPtr& link,
                                             CComPtr<IDispatch>& customization);

// The ID of the table's default subtype; empty with S_OK when the table has none. The
// customization's failures as they came; E_NOINTERFACE when the customization or its types section
// does not answer the types interfaces.
[[nodiscard]] HRESULT GetDefaultSubtypeId(CProjectData& project, const CRemApiLinkXPtr& link, const CBstr& table,
                                          CBstr& subtypeId);

// S_OK with the checks; the customization's failure as it came; E_NOINTERFACE when the project's
// customization has no permissions section that answers the checks. Takes no lock of the caller's.
[[nodiscard]] HRESULT GetPermissionChecks(CProjectData& project, const CRemApiLinkXPtr& link,
                                          CComPtr<ICustomizationPermissionChecks>& checks);

}  // namespace Global
