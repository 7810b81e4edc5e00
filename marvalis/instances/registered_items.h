// Items of the factories whose entity data classes come with a domain folder above this one (the
// steps, the coverage entities): the data object is made through the creator registered for the
// factory's type code (framework/entity_data_creators.h), which hands it bound to its entity COM
// object; Item answers that COM object.
#pragma once

#include "framework/base_factory.h"

namespace Global {

// A new data object of the factory's type through its registered creator: E_NOTIMPL "<dataClass>
// is not available." while none is registered; E_NOTIMPL `noComObject` (with error information)
// for a data object that comes without its COM object; E_OUTOFMEMORY for a creator that succeeds
// without an object.
[[nodiscard]] HRESULT MakeRegisteredItemData(CBaseFactory& factory, const WCHAR* dataClass, const WCHAR* noComObject,
                                             RefPtr<CKxBaseField>& entity);
// E_POINTER for a null out, which is null on entry; else the COM object of the data object that
// the factory's GetItem finds or makes for the id, as IDispatch.
[[nodiscard]] HRESULT RegisteredItem(CBaseFactory& factory, const VARIANT& id, IDispatch** item);

}  // namespace Global
