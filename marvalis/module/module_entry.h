// What the module does when it is loaded into a process and when it leaves it.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;
struct IBaseFactory;

namespace Global {

// Process attach: registers the object model's exception translator, finds the module folder
// from the module's path, reads the client configuration and the trace switches, makes the
// project registry and the object-type registry, and starts tracing when TraceLog asks for it.
// A log writer that cannot start leaves the module running untraced.
void ModuleAttach(const WCHAR* modulePath);
// Process detach: stops the log writer (it writes what is queued, then ends; it is never
// killed), frees the log queue and removes the project registry and the object-type registry.
void ModuleDetach();

// The owner-parent factory maker the module installs (customization/owner_parent_factory.h): the
// link's factory of the table (LinkFactories::GetFactoryByTypeName) as IBaseFactory, one reference
// for the caller. E_POINTER for a null out, E_INVALIDARG for a null table; the lookup's failure
// unchanged.
[[nodiscard]] HRESULT LinkOwnerParentFactory(const WCHAR* table, const CRemApiLinkXPtr& link, IBaseFactory** factory);

}  // namespace Global
