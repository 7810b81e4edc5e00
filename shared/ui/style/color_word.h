// Colour words, as the style and the shared controls keep colours: 32 bits, red in the lowest
// byte, then green and blue, for an RGB colour; 0x80000000 plus an index for a system colour.
// Qt knows no system-colour indexes: the five the style uses map to roles of the application
// palette (below); any other index has no colour (an invalid QColor).
#pragma once

#include <cstdint>

class QColor;

using TColor = uint32_t;

constexpr TColor KxRgb(uint8_t red, uint8_t green, uint8_t blue) {
  return TColor(red) | (TColor(green) << 8) | (TColor(blue) << 16);
}

inline constexpr TColor kSystemColor = 0x80000000u;
inline constexpr TColor clActiveCaption = kSystemColor + 2;    // Active Highlight
inline constexpr TColor clInactiveCaption = kSystemColor + 3;  // Inactive Highlight
inline constexpr TColor clBtnFace = kSystemColor + 15;         // Button
inline constexpr TColor clBtnShadow = kSystemColor + 16;       // Dark
inline constexpr TColor clBtnText = kSystemColor + 18;         // ButtonText

QColor ColorWordToQColor(TColor color);
