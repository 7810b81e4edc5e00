// What the users section asks of the logged-in session: the user's name and group mask, and the
// login parameters that widen a user's rights.
#pragma once

#include "connection/server_link.h"
#include "runtime/strings/cbstr.h"

struct CSessionUser {
  CBstr name;
  CBstr groupMask;
};

namespace Global {

// The logged-in user of the link's session. Raises CGenException 1021 "Project is not connected."
// when the link has no session or login info.
CSessionUser SessionUserOf(const CRemApiLinkXPtr& link);
// Whether the login parameter equals "Y" (any case); false without a session.
bool IsLoginParameterYes(const CRemApiLinkXPtr& link, const WCHAR* name);

}  // namespace Global
