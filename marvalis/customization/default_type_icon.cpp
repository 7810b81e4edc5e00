/*
 * Builds a small bitmap file in memory at compile time, registers it as module data, and gives
 * callers a copy of its bytes. PixelAt decides each pixel's colour, and MakeIcon writes the
 * headers and then the pixels through PutLittleEndian. LoadDefaultTypeIcon does not touch the
 * array directly: it goes through the Windows resource calls.
 */
#include "customization/default_type_icon.h"

#include <array>

#include "kx/resource.h"
#include "kx/comutil.h"
#include "kx/lasterror.h"

namespace {

constexpr int kSide = 16;
constexpr size_t kPixelOffset = 14 + 40;
constexpr size_t kFileSize = kPixelOffset + kSide * kSide * 4;

struct Colour {
  BYTE red, green, blue;
};
constexpr Colour kTransparent{255, 0, 255};
constexpr Colour kBorder{31, 78, 121};
constexpr Colour kPaper{255, 255, 255};
constexpr Colour kLine{128, 160, 192};

// A sheet with rounded corners and three lines of text; x from the left, y from the top.
constexpr Colour PixelAt(int x, int y) {
  // Distance to the nearer side edge, so one corner rule serves all four: x = 1 and x = 14 both
  // give 1.
  const int dx = x < kSide / 2 ? x : kSide - 1 - x;
  const int dy = y < kSide / 2 ? y : kSide - 1 - y;
  // Cuts six pixels off each corner; the next diagonal, where the sum is 3, closes the border
  // around the cut.
  if (dx + dy < 3) return kTransparent;
  if (dx == 0 || dy == 0 || dx + dy == 3) return kBorder;
  if (x >= 3 && x <= 12 && (y == 4 || y == 7 || y == 10)) return kLine;
  return kPaper;
}

constexpr void PutLittleEndian(std::array<BYTE, kFileSize>& bytes, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

constexpr std::array<BYTE, kFileSize> MakeIcon() {
  std::array<BYTE, kFileSize> bytes{};
  bytes[0] = 'B';
  bytes[1] = 'M';
  // Stored low byte first: 1078 is 0x436, so bytes 2 to 5 become 36 04 00 00.
  PutLittleEndian(bytes, 2, kFileSize, 4);
  PutLittleEndian(bytes, 10, kPixelOffset, 4);
  PutLittleEndian(bytes, 14, 40, 4);  // the info header's own size
  PutLittleEndian(bytes, 18, kSide, 4);
  PutLittleEndian(bytes, 22, kSide, 4);  // positive: rows run from the bottom up
  PutLittleEndian(bytes, 26, 1, 2);      // planes
  PutLittleEndian(bytes, 28, 32, 2);     // bits per pixel
  PutLittleEndian(bytes, 34, kSide * kSide * 4, 4);
  size_t at = kPixelOffset;
  for (int row = 0; row < kSide; ++row) {
    for (int x = 0; x < kSide; ++x) {
      // File row 0 is the bottom line, y = 15. A row takes 64 bytes, a multiple of four, so it
      // needs no padding.
      const Colour c = PixelAt(x, kSide - 1 - row);
      bytes[at++] = c.blue;
      bytes[at++] = c.green;
      bytes[at++] = c.red;
      bytes[at++] = 0;
    }
  }
  return bytes;
}

constexpr std::array<BYTE, kFileSize> kIcon = MakeIcon();

const KxDataResource kModuleData[] = {{RT_RCDATA, kDefaultTypeIconResource, kIcon.data(), static_cast<DWORD>(kIcon.size())}};
KX_MODULE_DATA_RESOURCES(kModuleData);

}  // namespace

std::vector<BYTE> LoadDefaultTypeIcon() {
  const HMODULE module = KxThisModule();
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kDefaultTypeIconResource), RT_RCDATA);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  if (!data) {
    // Read at once, before another call can replace it; E_FAIL stands in when no error was
    // recorded.
    const DWORD error = GetLastError();
    _com_issue_error(error ? HRESULT_FROM_WIN32(error) : E_FAIL);
  }
  return std::vector<BYTE>(data, data + SizeofResource(module, resource));
}
