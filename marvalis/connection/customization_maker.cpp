/*
 * Keeps the installed maker in one global slot, to which both functions forward.
 */
#include "connection/customization_maker.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

// Constant-initialised, so static initialisers elsewhere can already install a maker.
constinit CMakerSlot<IProjectCustomization> g_customizationSlot(u"The project customization is not available.");

}  // namespace

CustomizationMaker SetCustomizationMaker(CustomizationMaker maker) { return g_customizationSlot.Install(maker); }

HRESULT CreateCustomization(IProjectCustomization** customization) { return g_customizationSlot.Make(customization); }

}  // namespace Global
