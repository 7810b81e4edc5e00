// The default icon of a requirement type: the module's data resource 210, a 16 by 16 bitmap file
// (32 bits per pixel, uncompressed, 1,078 bytes) whose corners are magenta (255, 0, 255), the
// colour drawn as transparent.
#pragma once

#include <vector>

#include "kx/types.h"

inline constexpr UINT kDefaultTypeIconResource = 210;

// The resource's bytes; raises _com_error with the resource lookup's error when it is missing.
std::vector<BYTE> LoadDefaultTypeIcon();
