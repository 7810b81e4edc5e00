// The customization's load time-out: how long a caller waits for a section that is loading or for
// a load that is running. Client setting "SemaphoreTimeout" of the configuration section, in
// milliseconds, never below one minute.
#pragma once

#include "kx/windows.h"

namespace Global {

inline constexpr DWORD kMinimumCustomizationLoadTimeout = 60000;

// The time-out a setting's text gives: its number (Global::ConfigurationNumber: a text that is no
// number reads as 0), raised to the minimum; null or empty gives the minimum.
DWORD CustomizationLoadTimeoutOf(const WCHAR* setting);

// The process's time-out, read from the client settings on the first call of the process and kept.
DWORD CustomizationLoadTimeout();

}  // namespace Global
