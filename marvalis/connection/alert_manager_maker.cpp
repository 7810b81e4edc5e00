/*
 * Holds one process-wide slot for the alert manager's maker and forwards both installing and
 * creating to it.
 */
#include "connection/alert_manager_maker.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

// constinit makes the slot usable before any dynamic initializer runs.
constinit CMakerSlot<IUnknown, const CRemApiLinkXPtr&> g_alertManagerMakerSlot(u"The alert manager is not available.");

}  // namespace

AlertManagerMaker SetAlertManagerMaker(AlertManagerMaker maker) { return g_alertManagerMakerSlot.Install(maker); }

HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, IUnknown** manager) {
  return g_alertManagerMakerSlot.Make(link, manager);
}

}  // namespace Global
