// The maker of the application impact factory, which has no row of the factory classes: the module
// installs it into the factory service (framework/factory_service.h,
// SetApplicationImpactFactoryMaker). Declared apart from the rows, so that its users need none of
// the rows' generated headers.
#pragma once

#include "kx/windows.h"

struct IDispatch;

namespace Global {
// A new, unbound CApplicationImpactFactory (table AP_IMPACT, type code 47), one reference for the
// caller; E_POINTER for a null out.
[[nodiscard]] HRESULT MakeApplicationImpactFactory(IDispatch** factory);
}  // namespace Global
