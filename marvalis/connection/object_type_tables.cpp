/*
 * Keeps one module-wide slot for the function that makes the registry's tables: installing a maker
 * replaces the slot's content, and creating tables goes through it.
 */
#include "connection/object_type_tables.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<_IKxObjectTypeTables> g_objectTypeTablesSlot(u"The object-type registry is not available.");

}  // namespace

ObjectTypeTablesMaker SetObjectTypeTablesMaker(ObjectTypeTablesMaker maker) { return g_objectTypeTablesSlot.Install(maker); }

HRESULT CreateObjectTypeTables(_IKxObjectTypeTables** tables) { return g_objectTypeTablesSlot.Make(tables); }

}  // namespace Global
