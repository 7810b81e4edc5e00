// The default icon of a requirement type: the module's data resource 210, a 16 by 16 bitmap file
// (32 bits per pixel, uncompressed, 1,078 bytes) whose corners are magenta (255, 0, 255), the
// colour drawn as transparent.
#pragma once

#include <vector>

#include "kx/hresult.h"
#include "kx/types.h"

inline constexpr UINT kDefaultTypeIconResource = 210;

// The resource's bytes; the lookup's error (HRESULT of the last Windows error) when the module
// has no such resource. Callers reach the resource through this function, which also keeps its
// registration linked into every program that uses it.
[[nodiscard]] HRESULT LoadDefaultTypeIcon(std::vector<BYTE>& bytes);
