// Private access to the platform root for the other parts of the system half.
#pragma once

#include <string>

namespace kx::sys {

// The host user name (never empty), used for the emulated profile folders.
std::string HostUserName();

// Each part that caches state derived from the root drops it here when the root changes.
void ResetRegistryState();
void ResetEnvironmentState();

}  // namespace kx::sys
