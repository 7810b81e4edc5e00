// The creator registry behind the factory getters (factory_getters.h): one installable creator per
// factory class, and the makers of the two tree managers.
#pragma once

#include "connection/factory_getters.h"

namespace Global {

// Creates a new unbound factory of the class through its registered creator; E_NOTIMPL with
// "<class name> is not available." while the class has registered none. One reference for the
// caller; the out is null on entry and on failure.
[[nodiscard]] HRESULT CreateFactoryOfClass(KxFactoryClass factoryClass, const CObjectTypeInfo* fieldType,
                                           IDispatch** factory);
// E_POINTER for a null out; E_NOTIMPL "The test-plan tree manager is not available." without a maker.
[[nodiscard]] HRESULT CreateTreeManager(const CRemApiLinkXPtr& link, IDispatch* folderFactory, IDispatch** manager);

}  // namespace Global
