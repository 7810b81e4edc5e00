// The version number of a connection object: ProductInfo, then its ZnVersion(major, minor, build)
// by reference; 9.0 gives 820, 9.1 900, any other pair major * 100 + minor * 10; 800 when either
// call fails (an object model without these members).
#pragma once

#include <cstdint>

#include "kx/oaidl.h"

int32_t ComputeVersionNumber(IDispatch* connection) noexcept;
int32_t VersionNumberOf(int32_t major, int32_t minor);
