// The reader the action-permission object asks for the owner of an action's target entity: the
// permissions section's owner look-up, installed by the module (Global::SetEntityOwnerReader).
#pragma once

#include "kx/windows.h"

struct IDispatch;

namespace Global {

// The owner of the entity as the permissions section (its IDispatch) reads it. E_POINTER for a
// null section or entity; E_NOINTERFACE for a section without the permission checks.
HRESULT ReadOwnerThroughPermissions(IDispatch* permissions, IDispatch* entity, BSTR* owner);

}  // namespace Global
