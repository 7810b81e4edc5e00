// Loading a project's client extensions into the link context's registry. The loader creates the
// extensions' providers and registers their entity types and system-fields extensions, which
// reaches layers above the connection: the framework installs it when the module is attached.
// Until one is installed the registry stays empty and not loaded.
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;
class CProjectExtensions;

namespace Global {

// Fills the (cleared) registry from the link's connection; sets it loaded on success.
typedef HRESULT (*ExtensionsLoader)(const CRemApiLinkXPtr& link, CProjectExtensions& registry);

// Installs the loader (null removes it). Returns the one installed before.
ExtensionsLoader SetExtensionsLoader(ExtensionsLoader loader);
// The installed loader, or null.
ExtensionsLoader GetExtensionsLoader();

}  // namespace Global
