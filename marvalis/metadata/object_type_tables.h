// CObjectTypeTables (coclass ObjectTypeTables): the object-type registry's face for the layers
// below the metadata. The project data asks it for the table of an entity type number.
#pragma once

#include "metadata_seams.h"

namespace Global {

// The maker installed behind Global::CreateObjectTypeTables when the module is attached: a new
// object over the module's registry (Global::GetObjectTypeManager), one reference for the caller.
HRESULT MakeObjectTypeTables(_IKxObjectTypeTables** tables);

}  // namespace Global
