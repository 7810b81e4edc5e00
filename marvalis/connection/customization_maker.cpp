#include "connection/customization_maker.h"

#include <atomic>

#include "runtime/errors/make_error.h"

namespace Global {

namespace {

std::atomic<CustomizationMaker> g_maker{nullptr};

}  // namespace

CustomizationMaker SetCustomizationMaker(CustomizationMaker maker) { return g_maker.exchange(maker); }

HRESULT CreateCustomization(IProjectCustomization** customization) {
  if (!customization) return E_POINTER;
  *customization = nullptr;
  CustomizationMaker maker = g_maker.load();
  if (!maker) {
    return MakeError(E_NOTIMPL, u"The project customization is not available.", GUID_NULL, GUID_NULL);
  }
  return maker(customization);
}

}  // namespace Global
