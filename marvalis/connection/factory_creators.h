// The creator registry behind the factory getters (factory_getters.h): one installable creator per
// factory class, and the maker of the test-lab tree manager.
#pragma once

#include "connection/factory_getters.h"

namespace Global {

// Creates a new unbound factory of the class through its registered creator; E_NOTIMPL with
// "<class name> is not available." while the class has registered none. A fieldType (the stub
// classes) is then given to the factory (SetFactoryFieldType). One reference for the caller; the
// out is null on entry and on failure.
[[nodiscard]] HRESULT CreateFactoryOfClass(KxFactoryClass factoryClass, const CObjectTypeInfo* fieldType,
                                           IDispatch** factory);
// Gives a new factory its extension type through IKxFactoryLinkBinding::SetFieldType; E_NOINTERFACE
// for an object without that interface, E_POINTER for a null factory or type.
[[nodiscard]] HRESULT SetFactoryFieldType(IDispatch* factory, const CObjectTypeInfo* fieldType);

}  // namespace Global
