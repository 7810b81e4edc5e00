// The sinks advised on a connection point at this moment, read through its enumerator, each
// referenced: a sink may then unadvise itself or others while a notice calls it.
#pragma once

#include <vector>

#include "kx/com/comptr.h"
#include "kx/com/ocidl.h"

// Empty for a null point or one that cannot enumerate.
std::vector<CComPtr<IUnknown>> KxAdvisedSinks(IConnectionPoint* point);
