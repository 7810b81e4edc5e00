// Small value helpers of the client units: colour words, integers and rectangles.
#pragma once

#include <cstdint>

#include "kx/types.h"

// The colour word (red lowest, then green and blue) with `delta` added to each of red, green and
// blue, each held within 0 to 255; the result is a plain colour word (top byte 0).
uint32_t AdjustColor(uint32_t color, int32_t delta);
inline int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
inline LONG RectWidth(const RECT& rect) { return rect.right - rect.left; }
