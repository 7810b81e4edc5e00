/*
 * Works out the base URL from the ini setting or the initialisation record, and derives the
 * shorter cookie address from it.
 */
#include "transport/session_servlet_url.h"

#include "support/case_folding.h"
#include "support/registry_settings.h"
#include "transport/session_init_record.h"
#include "transport/session_settings.h"

std::u16string GetServletUrl(std::u16string_view initRecord, std::u16string_view legacyDllPath,
                             std::u16string_view servletPath) {
  std::u16string configured = ReadBrindleIniSetting(kWebSection, u"KxServletURL", u"");
  if (!configured.empty()) return configured;
  std::u16string url = ReadInitRecord(initRecord).GetValue(u"Server");
  if (!legacyDllPath.empty()) {
    // The legacy path goes together with all that follows it: "host/old.dll?a" with the path
    // "/old.dll" becomes "host".
    const size_t legacy = url.find(legacyDllPath);
    if (legacy != std::u16string::npos) url.erase(legacy);
  }
  if (url.find(servletPath) == std::u16string::npos) url += servletPath;
  return url;
}

std::u16string CookieBaseUrl(std::u16string_view baseUrl) {
  std::u16string lower(baseUrl);
  LowerCaseInPlace(lower);
  constexpr std::u16string_view kMarker = u"/znbin";
  // The position comes from the lower-cased copy but cuts the original, so "host/ZnBin/app" gives
  // "host/ZnBin".
  const size_t at = lower.find(kMarker);
  if (at == std::u16string::npos) return std::u16string(baseUrl);
  return std::u16string(baseUrl.substr(0, at + kMarker.size()));
}
