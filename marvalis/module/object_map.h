// The object model's object map: the classes its COM server serves through DllGetClassObject and
// writes to the registry, in the order both walk it.
#pragma once

#include "kx/com/module.h"

namespace Global {

// The rows, ended by an all-null row. A row whose registration is null is served but not
// registered. Generated from the library's creatable coclasses (idl/marvalis/*.idl), each with its
// object_map(n) position, class and header: KxConnection, ComFrec, KxErrorInfo, DaradovadHash,
// CacheMgr, Export, Import, KxUtils, WarningInfo, ConnectionSettings, then List; position 10 is
// kept for AuditRecordData, which joins there once it is built.
const _ATL_OBJMAP_ENTRY* ObjectMap();

}  // namespace Global
