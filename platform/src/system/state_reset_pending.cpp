/*
 * Defines both reset functions with empty bodies, so calling them changes nothing.
 */
#include "root_state.h"

namespace kx::sys {
void ResetRegistryState() {}
void ResetEnvironmentState() {}
}  // namespace kx::sys
