// The server link as the runtime's feature checks and helper routines reach it: a small counted
// COM object over a copy of a link that answers _IKxServerLinkAccess and _IKxServerLinkServices
// (connection_seams.idl). Its user session answers _IKxUserSessionAccess from the link's session:
// the group mask, the field-check bypass as the privileged state, and the nesting flag.
#pragma once

#include "connection_seams.h"

class CRemApiLinkXPtr;

namespace Global {

// A new object over a copy of the link (sharing its transport and context), one reference for the
// caller. E_POINTER for a null output.
[[nodiscard]] HRESULT CreateLinkServices(const CRemApiLinkXPtr& link, _IKxServerLinkServices** services);

}  // namespace Global
