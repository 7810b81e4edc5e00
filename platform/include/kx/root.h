// The platform root: the one folder that holds all emulated machine state (registry hives,
// drive C:, the Windows and temp folders). Named by KX_PLATFORM_ROOT, by default
// "$HOME/.kxplatform". Its layout is created on first use:
//   registry/HKLM.reg, registry/HKCU.reg          the hives (see kx/registry.h)
//   drive_c/                                        drive C:
//   drive_c/Windows, drive_c/Windows/System32
//   drive_c/Temp                                    TEMP and TMP
//   drive_c/Users/<user>/AppData/{Roaming,Local}
//   drive_c/Program Files/Common Files, drive_c/ProgramData
#pragma once

#include <string>

// Host path of the root (absolute, no trailing slash); the layout exists when this returns.
std::string KxPlatformRoot();

// Points the process at another root (an empty path returns to the default) and drops every
// state cached from the old one: loaded hives, registry overrides, the emulated environment.
// Open registry keys keep working against the new root. Meant for tests and tools.
void KxSetPlatformRoot(const std::string& host_path);
