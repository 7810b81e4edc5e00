// The factory of an entity kind, found by the kind's type name ("TEST", "BUG", ...) on a server
// link. The layer that builds the factories installs the getter; until it does, asking for a
// factory fails with a clear error.
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;

namespace Global {

// Answers the factory object of the type name on the link, one reference for the caller.
typedef HRESULT (*FactoryByTypeNameGetter)(const CRemApiLinkXPtr& link, const WCHAR* typeName, IDispatch** factory);

// Installs the getter (null removes it). Returns the one installed before.
FactoryByTypeNameGetter SetFactoryByTypeNameGetter(FactoryByTypeNameGetter getter);

// E_POINTER for a null output; E_NOTIMPL, with the error information "The factories of the entity
// kinds are not available.", while no getter is installed; else the getter's answer.
[[nodiscard]] HRESULT GetFactoryByTypeName(const CRemApiLinkXPtr& link, const WCHAR* typeName, IDispatch** factory);

}  // namespace Global
