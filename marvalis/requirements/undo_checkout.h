// The undo of a check-out of a list's entities, one body for every versioned factory class: the
// requirement factory, the business-process model factory and the other factories that share
// UndoCheckOutEntities. Installed as the framework's undo operation (requirements_install.h).
#pragma once

#include "framework_seams.h"
#include "kx/windows.h"

class CBaseFactory;

namespace Global {

// Sends "UndoCheckout" through the factory's link with TABLE_NAME (the registry's table of the
// factory's type code) and OBJKEY (JoinListIds: the items' ids joined with ",", empty for an empty
// list), and applies the reply's records ({ID, FIELDS}) to the factory's cached entities
// (UpdateCachedEntities). A failed join is returned and nothing sent; a COM error of the link or
// the call becomes the factory's error, any other exception 5000. Takes no factory lock.
[[nodiscard]] HRESULT UndoCheckout(CBaseFactory& factory, IList* items);

}  // namespace Global
