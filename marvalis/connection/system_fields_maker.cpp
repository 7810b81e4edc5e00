/*
 * Routes the making of system fields through one process-wide slot: SetSystemFieldsMaker swaps the
 * function held there and CreateSystemFields calls through it.
 */
#include "connection/system_fields_maker.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

// Constant initialization puts the slot in place before any dynamic initializer runs, so a maker
// installed during start-up is not overwritten later.
constinit CMakerSlot<IProjectSystemFields, const CRemApiLinkXPtr&> g_systemFieldsMakerSlot(u"System fields are not available.");

}  // namespace

SystemFieldsMaker SetSystemFieldsMaker(SystemFieldsMaker maker) { return g_systemFieldsMakerSlot.Install(maker); }

HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, IProjectSystemFields** fields) {
  return g_systemFieldsMakerSlot.Make(link, fields);
}

}  // namespace Global
