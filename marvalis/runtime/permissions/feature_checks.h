// Whether the logged-in user may use a feature, decided by a project setting that holds a group
// permission mask, the user's own group mask and the session's two privileged states.
#pragma once

#include "connection_seams.h"

namespace Global {

// False when there is no user session, when the named setting is empty, or when its mask shares a
// group with the user's groups while the session reports neither privileged state; false also on
// any failure; true otherwise.
bool IsAllowedBySettingMask(const WCHAR* name, _IKxServerLinkAccess* link);

// True when the session reports a privileged state, or when the setting "ALLOW_EXTENDED_STORAGE"
// is not empty and shares a group with the user's groups; false otherwise and on any failure.
bool IsExtendedStorageAllowedByGroups(_IKxServerLinkAccess* link);

// False without a user session; true when IsExtendedStorageAllowedByGroups is, or when the
// project parameter "DISABLE_EXTENDED_STORAGE" is "N" (either case).
bool IsExtendedStorageAllowed(_IKxServerLinkAccess* link);

}  // namespace Global
