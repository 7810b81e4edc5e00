// The registration side of the module's classes (api/kx_auto_object_factory.h), one per class in
// the order of the object map. Made once, when the module is loaded, by its start-up right after
// the logger, so that each creation is bracketed in the log by its class's start and end lines.
#pragma once

#include <span>

#include "api/kx_auto_object_factory.h"

std::span<const TKxAutoObjectFactory> ModuleClassFactories();
