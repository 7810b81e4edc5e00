// The maker of the requirement coverage factory, which has no row of the factory classes: the
// module installs it into the factory service (framework/factory_service.h,
// SetReqCoverageFactoryMaker). Declared apart from the rows, so that its users need none of the
// rows' generated headers.
#pragma once

#include "kx/windows.h"

struct IDispatch;

namespace Global {
// A new, unbound CReqCoverageFactory (table REQ_COVER, type code 34), one reference for the
// caller; E_POINTER for a null out.
[[nodiscard]] HRESULT MakeReqCoverageFactory(IDispatch** factory);
}  // namespace Global
