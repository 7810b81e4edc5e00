// What the module does when it is loaded into a process and when it leaves it.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Process attach: registers the object model's exception translator, finds the module folder
// from the module's path, reads the client configuration and the trace switches, makes the
// project registry and the object-type registry, and starts tracing when TraceLog asks for it.
// A log writer that cannot start leaves the module running untraced.
void ModuleAttach(const WCHAR* modulePath);
// Process detach: stops the log writer (it writes what is queued, then ends; it is never
// killed), frees the log queue and removes the project registry and the object-type registry.
void ModuleDetach();

}  // namespace Global
