// The factories through which the permission checks reach the parent of an entity that has no
// owner column of its own (a design step's test, a BP iteration's BP component, ...): the layer
// that builds those factories installs the maker; until then the parent cannot be reached and the
// owner look-up answers the empty owner.
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;
struct IBaseFactory;

namespace Global {

// Makes the factory of the entities of the table on the link, one reference for the caller.
typedef HRESULT (*OwnerParentFactoryMaker)(const WCHAR* table, const CRemApiLinkXPtr& link, IBaseFactory** factory);

// Installs the maker (null removes it) and returns the one installed before.
OwnerParentFactoryMaker SetOwnerParentFactoryMaker(OwnerParentFactoryMaker maker);

// The installed maker's answer; E_NOTIMPL with a clear error while none is installed.
[[nodiscard]] HRESULT MakeOwnerParentFactory(const WCHAR* table, const CRemApiLinkXPtr& link, IBaseFactory** factory);

}  // namespace Global
