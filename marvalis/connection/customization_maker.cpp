#include "connection/customization_maker.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<IProjectCustomization> g_slot(u"The project customization is not available.");

}  // namespace

CustomizationMaker SetCustomizationMaker(CustomizationMaker maker) { return g_slot.Install(maker); }

HRESULT CreateCustomization(IProjectCustomization** customization) { return g_slot.Make(customization); }

}  // namespace Global
