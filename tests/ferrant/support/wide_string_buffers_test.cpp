/*
 * Covers wide buffers that carry their own size, a bounded copy and the conversion to UTF-8,
 * mostly at their limits: zero length, null, overflow and broken surrogates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/wide_string_buffers.h"

namespace {

// The size lies in the four bytes just before the address handed out. It is copied out bytewise,
// without reading a DWORD through a cast pointer.
DWORD SizePrefixOf(const WCHAR* buffer) {
  DWORD size = 0;
  std::memcpy(&size, reinterpret_cast<const unsigned char*>(buffer) - sizeof(DWORD), sizeof(DWORD));
  return size;
}

TEST(WideStringBuffers, StrAllocWStoresItsSizeAndZeroFills) {
  for (DWORD n : {0u, 1u, 10u, 4096u}) {
    WCHAR* buffer = StrAllocW(n);
    ASSERT_NE(buffer, nullptr);
    // The stored size counts bytes and includes the prefix itself: 10 characters give 10 * 2 + 4 =
    // 24.
    EXPECT_EQ(SizePrefixOf(buffer), n * 2 + 4);
    for (DWORD i = 0; i < n; ++i) EXPECT_EQ(buffer[i], 0) << i;
    StrDisposeW(buffer);
  }
  EXPECT_EQ(StrAllocW(0x7FFFFFFFu), nullptr);  // the size would not fit in 32 bits
  StrDisposeW(nullptr);
}

// The limit leaves out the terminator: with 3, "hel" and a zero are written, four units in all. A
// null source copies as empty.
TEST(WideStringBuffers, WStrLCopyAlwaysTerminates) {
  struct Case {
    const WCHAR* source;
    DWORD n;
    std::u16string expected;
  } cases[] = {
      {u"hello", 10, u"hello"}, {u"hello", 5, u"hello"}, {u"hello", 3, u"hel"},
      {u"hello", 0, u""},       {u"", 4, u""},           {nullptr, 4, u""},
  };
  for (const Case& c : cases) {
    WCHAR destination[12];
    std::fill(std::begin(destination), std::end(destination), u'#');
    EXPECT_EQ(WStrLCopy(destination, c.source, c.n), destination);
    EXPECT_EQ(std::u16string(destination), c.expected);
    EXPECT_EQ(destination[c.expected.size() + 1], u'#');  // nothing written past the terminator
  }
}

TEST(WideStringBuffers, WideToUTF8) {
  EXPECT_EQ(WideToUTF8(u""), "");
  EXPECT_EQ(WideToUTF8(u"a\u00e9\u4e2d\U0001F600"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // A surrogate without its partner becomes U+FFFD, the bytes EF BF BD.
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  EXPECT_EQ(WideToUTF8(std::u16string_view(lone, 3)), "a\xEF\xBF\xBD" "b");
}

}  // namespace
