/*
 * Turns the client setting into a wait time in milliseconds and keeps the first result for the
 * process.
 */
#include "customization/load_timeout.h"

#include "runtime/constants/module_values.h"

namespace Global {

DWORD CustomizationLoadTimeoutOf(const WCHAR* setting) {
  if (!setting || !*setting) return kMinimumCustomizationLoadTimeout;
  const LONG number = ConfigurationNumber(setting);
  // Compared as signed, so a negative number is caught before the cast: -1 gives 60000, "5000"
  // gives 60000, "90000" stays 90000.
  if (number < static_cast<LONG>(kMinimumCustomizationLoadTimeout)) return kMinimumCustomizationLoadTimeout;
  return static_cast<DWORD>(number);
}

DWORD CustomizationLoadTimeout() {
  // A function-local static: made once, thread-safe, on the first root's initialisation.
  static const DWORD timeout =
      CustomizationLoadTimeoutOf(ModuleClientSettings().GetValue(kConfigurationSection, u"SemaphoreTimeout"));
  return timeout;
}

}  // namespace Global
