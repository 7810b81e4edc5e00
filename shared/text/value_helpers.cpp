/*
 * Shifts the three channels of a colour word one by one, so that a sum never carries into the
 * neighbouring channel.
 */
#include "text/value_helpers.h"

namespace {

uint32_t AdjustChannel(uint32_t color, int shift, int32_t delta) {
  // The 64-bit sum cannot overflow for an extreme delta; 250 plus 10 gives 260, which is held to
  // 255.
  int64_t value = static_cast<int64_t>((color >> shift) & 0xFF) + delta;
  if (value < 0) value = 0;
  if (value > 255) value = 255;
  return static_cast<uint32_t>(value) << shift;
}

}  // namespace

uint32_t AdjustColor(uint32_t color, int32_t delta) {
  return AdjustChannel(color, 0, delta) | AdjustChannel(color, 8, delta) | AdjustChannel(color, 16, delta);
}
