// The permission checks of a project's customization, as the entities and factories ask them: the
// customization's permissions section (made and loaded with the customization when the project has
// none yet) asked for ICustomizationPermissionChecks.
#pragma once

#include "customization/permission_checks.h"
#include "kx/com/comptr.h"

class CProjectData;
class CRemApiLinkXPtr;

namespace Global {

// S_OK with the checks; the customization's failure as it came; E_NOINTERFACE when the project's
// customization has no permissions section that answers the checks. Takes no lock of the caller's.
[[nodiscard]] HRESULT GetPermissionChecks(CProjectData& project, const CRemApiLinkXPtr& link,
                                          CComPtr<ICustomizationPermissionChecks>& checks);

}  // namespace Global
