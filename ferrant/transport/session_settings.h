// Loading the settings of section "WEB" into a transport object's properties when the object is
// initialised for a server, and writing the values in effect back for the next initialisation.
// Defaults stand beside the names below; the proxy group and the two credential groups keep what
// a caller configured (the "locked" flags of the properties) and are then neither read nor
// written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transport/quillon_object_properties.h"

inline constexpr char16_t kWebSection[] = u"WEB";

// Time-outs of a call, in seconds: each name with its default, and the minimum any value gets.
struct TTimeoutDefault {
  const char16_t* Name;
  int Seconds;
};
inline constexpr TTimeoutDefault kTimeoutDefaults[] = {
    {u"CONNECTION_TIMEOUT", 120},
    {u"EXCEL_REPORT_CONNECTION_TIMEOUT", 240},
};
inline constexpr int kMinimumTimeoutSeconds = 40;

// The basic-authorisation header modes ("AddBasicAuthHeader", lower-cased).
enum TBasicAuthHeaderMode : uint8_t {
  kBasicAuthDoNotAdd = 0,  // "donotadd" and any other text
  kBasicAuthOnce = 1,      // "once": only the first request carries the header
  kBasicAuthAlways = 2,    // "always"
};

// The number a setting text holds (blanks around it allowed, optional sign, decimal digits, 32
// bits); the default for any other text.
int SettingNumber(std::u16string_view text, int defaultValue);
// "Y" in any letter case.
bool SettingIsYes(std::u16string_view text);

// For each name of kTimeoutDefaults: the setting (its default when absent or not a number), at
// least kMinimumTimeoutSeconds, written back to the setting; the "name=value" lines in that order.
std::vector<std::u16string> LoadTimeouts();

// The mode of the basic-authorisation header and whether a caller set it.
struct TBasicAuthSetting {
  uint8_t Mode = kBasicAuthDoNotAdd;
  bool SetExternally = false;
};

// Everything the object's initialisation reads apart from the execution mode and the cookie
// store: the user agent, the proxy (with the browser fall-back), compression, the secure-port
// switch (off, port 443), the dialog flags, proxy and server credentials (passwords unscrambled),
// the basic-authorisation switches, the time-outs; then the write-back, whose failures are
// ignored. baseUrl is the server's base URL (for the browser fall-back and "LastConnection").
void LoadClientSettings(QuillonObjectProperties& properties, TBasicAuthSetting& basicAuth, std::u16string_view baseUrl);
