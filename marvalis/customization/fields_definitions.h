// The field definitions the project's system fields are built from (field_definitions_source.h):
// the fields section of the link's project, every field's values in the order of the system
// fields' columns, read in one go under the section's lock so that a build sees one whole load.
#pragma once

#include "metadata/field_definitions_source.h"

namespace Global {

// The maker the module installs (SetFieldDefinitionsMaker). Makes the project's customization
// when it does not exist yet (CProjectData::GetCustomization); its failure is returned; E_FAIL
// with a clear error when the root's fields section is not this object model's own.
[[nodiscard]] HRESULT OpenCustomizationFieldDefinitions(const CRemApiLinkXPtr& link, IFieldDefinitions** definitions);

}  // namespace Global
