// Making an extended-storage object for a server link.
#pragma once

#include "connection_seams.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// A new extended-storage object bound to link, handed out as IDispatch (one reference).
// Unless skipCheck, the link must have a user session allowed to use extended storage
// (IsExtendedStorageAllowed), else FIELD_E_NO_PERMISSION with the permissions message. A client
// path that is not empty is prepared (PrepareClientPath) and set as ClientPath; a server path
// that is not empty is set as ServerPath while the link context's flag (when the link has a
// context) is 1, the flag's earlier value restored afterwards. The first failure is returned;
// E_POINTER for a null link or result.
HRESULT CreateExtendedStorage(_IKxServerLinkServices* link, const CBstr& clientPath, const CBstr& serverPath,
                              bool skipCheck, IDispatch** result);

}  // namespace Global
