/*
 * Checks how UTF-16 text is written as UTF-8 into a caller's char buffer, with long text cut
 * between characters, never inside one.
 */
#include "frame/caller_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CallerBufferTest, TheFixedFormsCutAtTheirLimitWithoutSplittingASequence) {
  char buffer[256];
  // The fill leaves no null in the buffer, so strlen stops only at one the call wrote.
  std::memset(buffer, 'x', sizeof buffer);
  WriteBuffer256(buffer, std::u16string(300, u'b'));
  EXPECT_EQ(std::strlen(buffer), 254u);
  WriteBuffer256(buffer, std::u16string(252, u'b') + u"\u20AC");  // three bytes from the 253rd
  EXPECT_EQ(std::strlen(buffer), 252u);
  WriteBuffer256(buffer, u"short");
  EXPECT_STREQ(buffer, "short");
  WriteBuffer256(nullptr, u"nothing written");
}

TEST(CallerBufferTest, TheSizedFormWritesAtMostSizeLessOneAndGivesTheWholeLength) {
  // The text takes 13 bytes, é being two, so 14 is reported with the null. Size 5 leaves 4 bytes,
  // which would halve é, hence "caf"; size 6 fits it.
  const struct {
    int32_t size;
    const char* expected;
  } cases[] = {{20, "caf\xC3\xA9 au lait"}, {5, "caf"}, {6, "caf\xC3\xA9"}, {1, ""}};
  for (const auto& c : cases) {
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    int32_t length = c.size;
    WriteSizedBuffer(buffer, &length, u"caf\u00E9 au lait");
    EXPECT_STREQ(buffer, c.expected) << c.size;
    EXPECT_EQ(length, 14) << c.size;
  }
  // With size 0 not even the null is written.
  int32_t length = 0;
  char untouched = 'x';
  WriteSizedBuffer(&untouched, &length, u"abc");
  EXPECT_EQ(untouched, 'x');
  EXPECT_EQ(length, 4);
}

}  // namespace
