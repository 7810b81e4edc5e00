/*
 * Checks the BSTR functions for their memory layout, their treatment of null and reallocation. A
 * BSTR points at its first character, with a 32-bit byte count in front and a terminator behind,
 * so lengths come from the count and text may contain nulls. Each string allocated here is freed
 * by the test or by a reallocation to null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kx/bstr.h"

namespace {

TEST(Bstr, EmbeddedNulsAndLengths) {
  const char16_t text[] = {u'a', 0, u'b', u'c'};
  BSTR s = SysAllocStringLen(text, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 4u);
  EXPECT_EQ(SysStringByteLen(s), 8u);
  EXPECT_EQ(std::u16string(s, 4), std::u16string(text, 4));
  EXPECT_EQ(s[4], 0);  // terminated after the counted characters
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 8u);  // the byte length sits in front
  SysFreeString(s);
}

TEST(Bstr, NullIsEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);
}

TEST(Bstr, ByteLengthAndZeroFill) {
  BSTR bytes = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  // Three bytes hold one whole 16-bit character; the odd byte is dropped from this count only.
  EXPECT_EQ(SysStringLen(bytes), 1u);
  // Compares the three bytes and the two zero bytes of the terminator.
  EXPECT_EQ(std::memcmp(bytes, "abc\0\0", 5), 0);
  SysFreeString(bytes);
  BSTR zeros = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(SysStringLen(zeros), 3u);
  EXPECT_EQ(zeros[0] | zeros[1] | zeros[2] | zeros[3], 0);
  SysFreeString(zeros);
  // The text alone would need 0xFFFFFFFE bytes, so the prefix and terminator would push a 32-bit
  // size past its limit.
  EXPECT_EQ(SysAllocStringLen(u"x", 0x7FFFFFFFu), nullptr);  // too large: refused, not wrapped
}

TEST(Bstr, ReallocateFromItsOwnText) {
  BSTR s = SysAllocString(u"hello world");
  // The source lies inside the string being replaced, so the new copy must be made before the old
  // block is freed.
  EXPECT_TRUE(SysReAllocString(&s, s + 6));
  EXPECT_EQ(std::u16string(s), u"world");
  EXPECT_TRUE(SysReAllocStringLen(&s, s, 3));
  EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"wor");
  // A null source frees the old string and still counts as success.
  EXPECT_TRUE(SysReAllocString(&s, nullptr));
  EXPECT_EQ(s, nullptr);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

}  // namespace
