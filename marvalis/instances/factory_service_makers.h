// The makers of the two factories the factory service makes itself (framework/factory_service.h:
// SetApplicationImpactFactoryMaker, SetReqCoverageFactoryMaker), which the module installs. Declared
// apart from the rows, so that their users need none of the rows' generated headers.
#pragma once

#include "kx/windows.h"

struct IDispatch;

namespace Global {

// A new, unbound factory, one reference for the caller; E_POINTER for a null out.
// CApplicationImpactFactory, with its row's type code and table (stub_rows.cpp).
[[nodiscard]] HRESULT MakeApplicationImpactFactory(IDispatch** factory);
// CReqCoverageFactory: table REQ_COVER, type code 34 (root_rows.cpp).
[[nodiscard]] HRESULT MakeReqCoverageFactory(IDispatch** factory);

}  // namespace Global
