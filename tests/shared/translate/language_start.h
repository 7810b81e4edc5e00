// Starts the language settings on a user locale for one test and ends them (and restores en-US)
// when it goes; reads the current user's General values back.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/kx_registry.h"
#include "support/locale_guard.h"
#include "translate/language_settings.h"

namespace kxtest {

class LanguageStart {
 public:
  explicit LanguageStart(LCID locale) : locale_(locale) { StartLanguageSettings(); }
  ~LanguageStart() { EndLanguageSettings(); }
  LanguageStart(const LanguageStart&) = delete;
  LanguageStart& operator=(const LanguageStart&) = delete;

 private:
  LocaleGuard locale_;
};

// The integer under HKCU General, or nothing when it is absent.
inline std::optional<int32_t> GeneralInteger(std::u16string_view name) {
  TKxRegistry registry;
  if (!registry.OpenKey(kGeneralKey, false) || !registry.ValueExists(name)) return std::nullopt;
  return registry.ReadInteger(name);
}

inline void WriteGeneralInteger(std::u16string_view name, int32_t value) {
  TKxRegistry registry(KEY_ALL_ACCESS);
  ASSERT_TRUE(registry.OpenKey(kGeneralKey, true));
  registry.WriteInteger(name, value);
}

inline void WriteGeneralString(std::u16string_view name, std::u16string_view value) {
  TKxRegistry registry(KEY_ALL_ACCESS);
  ASSERT_TRUE(registry.OpenKey(kGeneralKey, true));
  registry.WriteString(name, value);
}

}  // namespace kxtest
