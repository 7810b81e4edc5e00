// The path of a test set as the query and run-information exports answer it.
#pragma once

#include <cstdint>
#include <string>

#include "kx/oaidl.h"

// The set's Name for id 0, else its TestSetFolder.Path ("Unattached" when that fails), "\" and the
// name.
std::u16string TestSetPathText(IDispatch* testSet, int32_t id);
