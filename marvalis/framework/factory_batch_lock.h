// The batch lock of a factory's listed entities: every entity's lock record in one "ObjectLock"
// request, and each entity handed its part of the answer.
#pragma once

#include "framework_seams.h"
#include "kx/windows.h"

class CBaseFactory;

namespace Global {

// Locks the entities of `entities` (each answering _IEntitySupportBatchLock) on the server in one
// ObjectLock through the factory's link. The request is a header record {TYPE, FIELDS} of the
// first contributing entity, then each contributor's lock record without FIELDS and TYPE (a record
// TYPE, KEY, VERSION, FIELDS travels as VERSION, KEY). Before anything is sent: an empty list, or
// one whose entities all answer S_FALSE, gives S_FALSE; a failing Count or Item, or a negative
// lock record, is returned; an item holding no interface pointer, or a record whose TYPE is not the
// factory's table (case ignored), is E_INVALIDARG; an item without the interface E_NOINTERFACE. A
// server error whose low word is 10750 is 10750 "The object does not exists.", any other the
// factory's error of it. The reply's records go to the contributors by position; every contributor
// is handed its record, and the first failing ApplyLockReply is the answer; a reply with fewer
// records than contributors is E_UNEXPECTED once the records there are were handed out. Takes no
// factory lock and writes no log record.
[[nodiscard]] HRESULT LockListItems(CBaseFactory& factory, IList* entities);

}  // namespace Global
