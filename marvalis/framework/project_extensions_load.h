// Loading a project's client extensions (the loader the module installs behind the server link's
// LoadExtensions, extensions_loader.h).
//
// The connection lists the project's enabled extensions (its GetExtensions(1)). For each whose
// provider class id is not empty, the provider (IExtensionDataProvider) is created as an
// in-process class registered on this machine, filed under the name it gives (get_Name), and asked for the entity types it adds (registered with the
// object-type registry) and for its system-fields extension (created the same way, handed the
// link's extension service provider and filed under the tables it serves). A provider class that
// is not registered is skipped; a class id text that does not parse ends the load with E_FAIL;
// a provider that cannot name itself ends it with its failure; a system-fields extension that
// cannot be created ends it with 1002 "Failed to create new SystemFieldsExtension object.". The
// registry is marked loaded only when the load completes.
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;
class CProjectExtensions;

namespace Global {

HRESULT LoadProjectExtensions(const CRemApiLinkXPtr& link, CProjectExtensions& registry);

}  // namespace Global
