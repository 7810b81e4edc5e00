/*
 * Checks the default type icon from two sides: the bytes returned by the loader are read as a
 * bitmap file, and the module's resource table is asked for the data by number. Both expect 1078
 * bytes, which is 54 bytes of headers plus 16 x 16 pixels of 4 bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "customization/default_type_icon.h"
#include "kx/resource.h"

namespace {

uint32_t LittleEndian(const std::vector<BYTE>& bytes, size_t at, int width) {
  uint32_t value = 0;
  // Goes from the last byte to the first, so 36 04 00 00 gives 0x436, which is 1078.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

TEST(DefaultTypeIcon, IsA16By16BitmapFileWithMagentaCorners) {
  const std::vector<BYTE> icon = LoadDefaultTypeIcon();
  ASSERT_EQ(icon.size(), 1078u);
  EXPECT_EQ(icon[0], 'B');
  EXPECT_EQ(icon[1], 'M');
  EXPECT_EQ(LittleEndian(icon, 2, 4), 1078u);  // file size
  EXPECT_EQ(LittleEndian(icon, 10, 4), 54u);   // pixel data offset
  EXPECT_EQ(LittleEndian(icon, 14, 4), 40u);   // info header size
  EXPECT_EQ(LittleEndian(icon, 18, 4), 16u);   // width
  EXPECT_EQ(LittleEndian(icon, 22, 4), 16u);   // height
  EXPECT_EQ(LittleEndian(icon, 26, 2), 1u);    // planes
  EXPECT_EQ(LittleEndian(icon, 28, 2), 32u);   // bits per pixel
  EXPECT_EQ(LittleEndian(icon, 30, 4), 0u);    // uncompressed
  // Reads three of a pixel's four bytes and ignores the fourth. The last pixel, (15, 15), starts
  // at 54 + 255 * 4 = 1074.
  auto pixel = [&](int x, int row) { return LittleEndian(icon, 54 + (row * 16 + x) * 4, 3); };  // blue, green, red
  const uint32_t magenta = 0xFF00FF;
  for (auto [x, row] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) EXPECT_EQ(pixel(x, row), magenta) << x << "," << row;
  // Only the corners: the middle of the sheet is drawn.
  EXPECT_NE(pixel(8, 8), magenta);
  EXPECT_NE(pixel(0, 8), magenta);
}

TEST(DefaultTypeIcon, IsTheModulesDataResource210) {
  HRSRC found = FindResourceW(KxThisModule(), MAKEINTRESOURCEW(kDefaultTypeIconResource), RT_RCDATA);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SizeofResource(KxThisModule(), found), 1078u);
  EXPECT_EQ(kDefaultTypeIconResource, 210u);
}

}  // namespace
