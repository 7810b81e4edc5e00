/*
 * Checks the text KxDecimal gives for zero, for negative numbers and for the limits of the 32- and
 * 64-bit integers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "kx/decimal.h"

namespace {

TEST(KxDecimal, WritesEachWidthAndSignAsDecimalText) {
  EXPECT_EQ(KxDecimal(0).View(), u"0");
  EXPECT_EQ(KxDecimal(7).View(), u"7");
  EXPECT_EQ(KxDecimal(-1).View(), u"-1");
  EXPECT_EQ(KxDecimal(65536).View(), u"65536");
  // The minimum has no positive counterpart in int32_t, so plain negation would overflow.
  EXPECT_EQ(KxDecimal(std::numeric_limits<int32_t>::min()).View(), u"-2147483648");
  EXPECT_EQ(KxDecimal(std::numeric_limits<uint32_t>::max()).View(), u"4294967295");
  EXPECT_EQ(KxDecimal(std::numeric_limits<int64_t>::max()).View(), u"9223372036854775807");
  EXPECT_EQ(KxDecimal(std::numeric_limits<int64_t>::min()).View(), u"-9223372036854775808");
  EXPECT_EQ(KxDecimal(std::numeric_limits<uint64_t>::max()).View(), u"18446744073709551615");
  // Character types must print as numbers: 200 gives three digits, not one character.
  EXPECT_EQ(KxDecimal(static_cast<unsigned char>(200)).View(), u"200");
  EXPECT_EQ(KxDecimal(static_cast<signed char>(-128)).View(), u"-128");
}

}  // namespace
