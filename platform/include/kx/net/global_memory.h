// The HTTP layer hands its proxy texts out in global memory; the calls live in the core layer.
#pragma once

#include "kx/global_memory.h"
