/*
 * Compares KxFormat and the bounded printf-style functions with exact UTF-16 output. One table
 * covers the conversions, flags, widths and precisions; the later tests cover pointers, full
 * buffers, refused formats and long output. The bounded calls return -1 both for output that
 * doesn't fit and for a refused format.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/format.h"

namespace {

TEST(Format, Conversions) {
  // Brackets make padding visible. %s takes UTF-16 text and %S narrow UTF-8. The h sizes keep only
  // the low bits: 70000 - 65536 = 4464, and 0x1FF becomes ff. A negative * width aligns left, so
  // -4 gives "1" and three spaces. A zero value with precision 0 prints no digits.
  struct Case {
    std::u16string got;
    std::u16string want;
  } cases[] = {
      {KxFormat(u"%s|%S", u"wide", "n\xC3\xA4rrow"), u"wide|n\u00E4rrow"},
      {KxFormat(u"%ls|%hs|%ws", u"a", "b", u"c"), u"a|b|c"},
      {KxFormat(u"[%s][%S]", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)),
       u"[(null)][(null)]"},
      {KxFormat(u"%c%C%lc", u'\u00E9', 'x', u'y'), u"\u00E9xy"},
      {KxFormat(u"%d %i %u", -5, 7, 4294967295u), u"-5 7 4294967295"},
      {KxFormat(u"%ld %lu %lx %lX", LONG(-2147483647 - 1), ULONG(4000000000u), ULONG(0xBEEF), ULONG(0xBEEF)),
       u"-2147483648 4000000000 beef BEEF"},
      {KxFormat(u"%lld %I64d %I64u %llx", -9000000000LL, 9000000000LL, 18446744073709551615ULL, 0x123456789ULL),
       u"-9000000000 9000000000 18446744073709551615 123456789"},
      {KxFormat(u"%hd %hu %hhx", 70000, 70000, 0x1FF), u"4464 4464 ff"},
      {KxFormat(u"%o %#o %#x %#X %#x", 8, 8, 255, 255, 0), u"10 010 0xff 0XFF 0"},
      {KxFormat(u"[%5d][%-5d][%05d][%+d][% d][%.3d][%5.3d]", 42, 42, -42, 42, 42, 7, -7),
       u"[   42][42   ][-0042][+42][ 42][007][ -007]"},
      {KxFormat(u"[%*d][%-*d][%.*s]", 4, 1, 3, 2, 2, u"abcdef"), u"[   1][2  ][ab]"},
      {KxFormat(u"[%*d]", -4, 1), u"[1   ]"},
      {KxFormat(u"[%8s][%-8s][%.2S]", u"abc", u"abc", "xyz"), u"[     abc][abc     ][xy]"},
      {KxFormat(u"%.0d|%.0x", 0, 0), u"|"},
      {KxFormat(u"%f %.2f %e %E %g %G", 1.5, 2.345, 12345.678, 0.00012, 0.0001, 1e20),
       u"1.500000 2.35 1.234568e+04 1.200000E-04 0.0001 1E+20"},
      {KxFormat(u"[%8.3f][%-8.1f][%08.2f]", 3.14159, 2.5, -1.5), u"[   3.142][2.5     ][-0001.50]"},
      {KxFormat(u"100%%"), u"100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Pointers take sixteen uppercase digits with leading zeros and no 0x, null included.
TEST(Format, PointerPrintsInFull) {
  void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(0x00007F12ABCD0010ull));
  EXPECT_EQ(KxFormat(u"%p", p), u"00007F12ABCD0010");
  EXPECT_EQ(KxFormat(u"%p", static_cast<void*>(nullptr)), u"0000000000000000");
}

TEST(Format, BoundedOutputAlwaysTerminates) {
  char16_t buffer[6];
  // Five characters and the terminator fill the six slots exactly; a sixth character gives -1 and
  // leaves the first five.
  EXPECT_EQ(swprintf(buffer, 6, u"%s", u"abcde"), 5);
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  EXPECT_EQ(swprintf(buffer, 6, u"%s", u"abcdef"), -1);
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  EXPECT_EQ(_snwprintf(buffer, 6, u"%d", 1234567), -1);
  EXPECT_EQ(std::u16string(buffer), u"12345");
  EXPECT_EQ(_snwprintf(buffer, 6, u"%d", 12), 2);
  EXPECT_EQ(std::u16string(buffer), u"12");
  // With size 0 there is no room even for a terminator.
  EXPECT_EQ(swprintf(buffer, 0, u"x"), -1);
  // Only counts, without a buffer: 3 + 1 + 4 = 8.
  EXPECT_EQ(_scwprintf(u"%s-%d", u"abc", 1234), 8);
}

TEST(Format, RefusedFormatsFail) {
  // Filled beforehand, so the empty string after the refused %n shows that neither the old text
  // nor the leading "a" remains.
  char16_t buffer[8] = u"junk";
  int n = 0;
  EXPECT_EQ(swprintf(buffer, 8, u"a%n", &n), -1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(swprintf(buffer, 8, u"%q"), -1);
  EXPECT_EQ(swprintf(buffer, 8, u"abc%"), -1);
  EXPECT_EQ(_scwprintf(nullptr), -1);
  EXPECT_EQ(KxFormat(u"%y"), u"");
}

TEST(Format, LongOutputIsComplete) {
  // Checking both brackets shows that neither end was cut: 1 + 5000 + 1 = 5002.
  std::u16string big(5000, u'x');
  std::u16string text = KxFormat(u"<%s>", big.c_str());
  ASSERT_EQ(text.size(), 5002u);
  EXPECT_EQ(text.front(), u'<');
  EXPECT_EQ(text.back(), u'>');
}

}  // namespace
