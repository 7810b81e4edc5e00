/*
 * Checks conversion between UTF-16 text and 32-bit integers in both directions. The parsing tables
 * compare the value and the end pointer, and for signed parsing also whether errno reports a range
 * error. The formatting test covers several bases and the extremes of the range.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "kx/text.h"

namespace {

struct ParseCase {
  const char16_t* text;
  int base;
  LONG value;
  // Counts leading blanks, sign and prefix too, but is 0 when no number was found: "  -42xyz"
  // stops after 5 units, while "   " stops at the start.
  int consumed;  // units up to the end pointer
  bool overflow;
};

const ParseCase kWcstolCases[] = {
    {u"123", 10, 123, 3, false},
    {u"  -42xyz", 10, -42, 5, false},
    {u"\t+7", 10, 7, 3, false},
    {u"", 10, 0, 0, false},
    {u"   ", 10, 0, 0, false},          // no digits: end = start
    {u"-", 10, 0, 0, false},
    {u"abc", 10, 0, 0, false},
    {u"2147483647", 10, 0x7FFFFFFF, 10, false},
    {u"2147483648", 10, 0x7FFFFFFF, 10, true},
    {u"-2147483648", 10, KX_LONG_MIN, 11, false},
    {u"-2147483649", 10, KX_LONG_MIN, 11, true},
    {u"99999999999999999999999", 10, 0x7FFFFFFF, 23, true},
    {u"0000000A", 16, 10, 8, false},
    {u"7FFFFFFF", 16, 0x7FFFFFFF, 8, false},
    {u"80000000", 16, 0x7FFFFFFF, 8, true},
    {u"FFFFFFFF", 16, 0x7FFFFFFF, 8, true},
    {u"-0000001", 16, -1, 8, false},
    {u"0x00001F", 16, 31, 8, false},
    {u" 0x1F", 0, 31, 5, false},
    {u"0x", 16, 0, 1, false},            // "0" is the number, 'x' is not consumed
    {u"0xg", 0, 0, 1, false},
    {u"017", 0, 15, 3, false},
    {u"019", 0, 1, 2, false},
    {u"zz", 36, 36 * 35 + 35, 2, false},
    {u"101", 2, 5, 3, false},
    {u"12", 1, 0, 0, false},              // invalid base
};

TEST(TextNumber, WcstolTable) {
  for (const auto& c : kWcstolCases) {
    SCOPED_TRACE(testing::Message() << "base " << c.base << " index " << (&c - kWcstolCases));
    // The bogus pointer shows that the end is stored even when nothing is parsed.
    char16_t* end = reinterpret_cast<char16_t*>(1);
    // A successful parse does not reset errno, so an ERANGE from an earlier case would otherwise
    // count against this one.
    errno = 0;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value);
    EXPECT_EQ(end, c.text + c.consumed);
    EXPECT_EQ(errno == ERANGE, c.overflow);
  }
}

TEST(TextNumber, WcstoulTable) {
  struct Case {
    const char16_t* text;
    int base;
    ULONG value;
    int consumed;
  } cases[] = {
      {u"4294967295", 10, 0xFFFFFFFFu, 10},
      {u"4294967296", 10, 0xFFFFFFFFu, 10},
      {u"-1", 10, 0xFFFFFFFFu, 2},
      {u"FFFFFFFF", 16, 0xFFFFFFFFu, 8},
      {u"x", 16, 0, 0},
  };
  // A minus sign negates modulo 2^32, so "-1" gives 0xFFFFFFFF, the same value that "4294967296"
  // reaches by saturating.
  for (const auto& c : cases) {
    char16_t* end = nullptr;
    EXPECT_EQ(wcstoul(c.text, &end, c.base), c.value) << std::u16string(c.text).size();
    EXPECT_EQ(end, c.text + c.consumed);
  }
  EXPECT_EQ(_wtoi(u" 12abc"), 12);
  EXPECT_EQ(_wtol(u"-5"), -5);
  EXPECT_EQ(_wtoi(u"x"), 0);
}

TEST(TextNumber, IntegerToText) {
  // The longest result here is 32 binary digits plus the terminator, 33 units.
  char16_t buffer[40];
  EXPECT_EQ(std::u16string(_itow(-123, buffer, 10)), u"-123");
  // Only base 10 shows a sign; in base 16 the value is written as its 32-bit pattern, so -1
  // becomes eight f digits.
  EXPECT_EQ(std::u16string(_itow(-1, buffer, 16)), u"ffffffff");
  EXPECT_EQ(std::u16string(_ltow(KX_LONG_MIN, buffer, 10)), u"-2147483648");
  EXPECT_EQ(std::u16string(_ultow(0xFFFFFFFFu, buffer, 2)), u"11111111111111111111111111111111");
  EXPECT_EQ(std::u16string(_ultow(0, buffer, 10)), u"0");
  EXPECT_EQ(std::u16string(_itow(35, buffer, 36)), u"z");
}

}  // namespace
