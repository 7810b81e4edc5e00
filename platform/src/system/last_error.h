// The thread's last error belongs to the core half of the layer.
#pragma once

#include "kx/lasterror.h"
