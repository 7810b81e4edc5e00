// The object-type registry as the project data reaches it: the metadata (a higher layer) answers
// _IKxObjectTypeTables and installs the maker; until it does, asking fails with a clear error.
#pragma once

#include "kx/windows.h"
#include "metadata_seams.h"

namespace Global {

// Makes the registry's face, one reference for the caller.
typedef HRESULT (*ObjectTypeTablesMaker)(_IKxObjectTypeTables** tables);

// Installs the maker (null removes it). Returns the one installed before.
ObjectTypeTablesMaker SetObjectTypeTablesMaker(ObjectTypeTablesMaker maker);

// E_POINTER for a null output; E_NOTIMPL, with the error information "The object-type registry is
// not available.", while no maker is installed; else the maker's answer.
[[nodiscard]] HRESULT CreateObjectTypeTables(_IKxObjectTypeTables** tables);

}  // namespace Global
