/*
 * Pins down the stored form of a password: a byte-wise sum with a repeating key that leaves some
 * positions unchanged. The expected characters are computed here from the same key table, then the
 * transform is undone directly and after a trip through the registry.
 */
#include <gtest/gtest.h>

#include "kx/shared_keys.h"
#include "support/registry_settings.h"
#include "support/settings_password.h"

namespace {

// Adds one key byte, taken as unsigned, and keeps the low eight bits, so a sum of 0x105 wraps to
// 0x05.
char16_t Plus(char16_t c, int keyIndex) {
  return static_cast<char16_t>((c + static_cast<unsigned char>(kStoredPasswordScramblerKey[keyIndex])) & 0xFF);
}

TEST(StoredPassword, PositionsCombinedWithTheKey) {
  EXPECT_EQ(ScrambleStoredPassword(u""), u"");
  EXPECT_EQ(ScrambleStoredPassword(u"a"), u"a");  // the last byte is never changed
  const std::u16string three = ScrambleStoredPassword(u"abc");
  EXPECT_EQ(three, (std::u16string{Plus(u'a', 0), Plus(u'b', 1), u'c'}));

  const std::u16string plain(41, u'x');
  const std::u16string scrambled = ScrambleStoredPassword(plain);
  ASSERT_EQ(scrambled.size(), 41u);
  // Positions count from 1. Position 21 uses key index 0 again, while 20 and 40 would need index
  // -1 and stay unchanged, as does 41, the last.
  for (size_t i = 0; i < 41; ++i) {
    const size_t position = i + 1;
    SCOPED_TRACE(position);
    if (position % 20 == 0 || position == 41) {
      EXPECT_EQ(scrambled[i], u'x');
    } else {
      EXPECT_EQ(scrambled[i], Plus(u'x', static_cast<int>(position % 20) - 1));
    }
  }
}

TEST(StoredPassword, RoundTripsAlsoThroughTheRegistry) {
  // "\u00C0" + key: a scrambled byte may become zero; the stored value keeps it.
  for (std::u16string password : {std::u16string(u"s3cret!"), std::u16string(u"p\u00e4ss\u00C0\u00C0\u00C0word"),
                                  std::u16string(45, u'z'), std::u16string(u"\u00ff\u00fe")}) {
    const std::u16string scrambled = ScrambleStoredPassword(password);
    EXPECT_NE(scrambled, password);
    EXPECT_EQ(UnscrambleStoredPassword(scrambled), password);
    ASSERT_TRUE(WriteKxRegistryString(u"WEB", u"IISAuthPswrd", scrambled));
    EXPECT_EQ(UnscrambleStoredPassword(ReadKxRegistryString(u"WEB", u"IISAuthPswrd", u"")), password);
  }
  // A single character is also the last one, so it comes back as it was.
  EXPECT_EQ(UnscrambleStoredPassword(u"\u4e2d"), u"\u4e2d");
}

}  // namespace
