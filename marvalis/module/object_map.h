// The object model's object map: the classes its COM server serves through DllGetClassObject and
// writes to the registry, in the order both walk it.
#pragma once

#include "kx/com/module.h"

namespace Global {

// The rows, ended by an all-null row. A row whose registration is null is served but not
// registered.
const _ATL_OBJMAP_ENTRY* ObjectMap();

}  // namespace Global
