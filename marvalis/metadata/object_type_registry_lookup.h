// The module's object-type registry (Global::GetObjectTypeManager) as the lookup the server link's
// factory getters use (connection/object_type_lookup.h). Installed when the module is attached.
#pragma once

#include "connection/object_type_lookup.h"

namespace Global {

// Lookups over the registry of the moment; nothing is found while none exists.
const ObjectTypeLookup& ObjectTypeRegistryLookup();

}  // namespace Global
