#include "connection/object_type_tables.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<_IKxObjectTypeTables> g_slot(u"The object-type registry is not available.");

}  // namespace

ObjectTypeTablesMaker SetObjectTypeTablesMaker(ObjectTypeTablesMaker maker) { return g_slot.Install(maker); }

HRESULT CreateObjectTypeTables(_IKxObjectTypeTables** tables) { return g_slot.Make(tables); }

}  // namespace Global
