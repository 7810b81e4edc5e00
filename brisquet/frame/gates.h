// The version gates the exports test on the connection object's version number, and the message of
// the retired exports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Old-server mode.
bool OldServerGate(int32_t version);
// The oldest class's object model (also -1, no object yet): no domains, no extended paths.
bool UpTo720(int32_t version);
// Domains, ConnectProjectEx, the server's time for run steps.
bool From750(int32_t version);
// IgnoreHtmlFormat and KeepConnection on connecting; test sets by folder path.
bool From800(int32_t version);
// Look-ups through the object model's factories instead of SQL.
bool Above920(int32_t version);

// The release from which a retired export is refused.
inline constexpr const char16_t* kDeprecationRelease = u"'Harrow' (10.00)";

// "Error: <export>: this method is deprecated." joined to "From versions 'Harrow' (10.00) and
// above." without a blank, or with one when `blank`; not translated.
std::u16string DeprecationMessage(std::u16string_view exportName, bool blank = false);
