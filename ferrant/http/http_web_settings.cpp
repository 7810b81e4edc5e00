/*
 * Reads the two text switches from the registry, where only a lone "Y" or "y" counts as on; "Yes"
 * or an empty text leaves the switch off.
 */
#include "http/http_web_settings.h"

#include "support/registry_settings.h"

namespace {

bool IsYes(const std::u16string& value) { return value == u"Y" || value == u"y"; }

}  // namespace

THttpWebSettings ReadHttpWebSettings() {
  THttpWebSettings settings;
  settings.useIntegratedAuth =
      IsYes(ReadKxRegistryString(kWebSettingsSection, kUseIntegratedAuthName, kUseIntegratedAuthDefault));
  settings.allowBasicOverHttp =
      IsYes(ReadKxRegistryString(kWebSettingsSection, kAllowBasicOverHttpName, kAllowBasicOverHttpDefault));
  return settings;
}
