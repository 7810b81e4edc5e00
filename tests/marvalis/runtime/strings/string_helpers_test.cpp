/*
 * Checks the NAuxiliary text helpers with fixed inputs: reading numbers, walking and splitting
 * delimited text, converting to and from UTF-8, and formatting into a std::string.
 */
#include <gtest/gtest.h>

#include "runtime/strings/string_helpers.h"
#include "support/string_text.h"

namespace {

TEST(StringHelpers, StringToLong) {
  struct Case {
    const char16_t* in;
    LONG out;
  } cases[] = {{nullptr, 0}, {u"", 0}, {u"-15", -15}, {u"12ab", 12}, {u"ab", 0}, {u"  +7", 7}, {u"99999999999", 0x7FFFFFFF}};
  // Leading blanks and a sign are accepted, reading stops at the first other character, and a
  // number that is too large gives the largest LONG.
  for (const auto& c : cases) EXPECT_EQ(NAuxiliary::StringToLong(c.in), c.out);
}

TEST(StringHelpers, NextTokenWalksTheText) {
  CBstr source(u"x;y");
  int position = 0;
  // The position is updated in place to just past the delimiter, here from 0 to 2. At the end it
  // stays at 3, the length of the text, and a negative one is left alone.
  EXPECT_EQ(kxtest::Text(NAuxiliary::NextToken(position, u";", source)), u"x");
  EXPECT_EQ(position, 2);
  EXPECT_EQ(kxtest::Text(NAuxiliary::NextToken(position, u";", source)), u"y");
  EXPECT_EQ(position, 3);
  EXPECT_EQ(kxtest::Text(NAuxiliary::NextToken(position, u";", source)), u"");
  EXPECT_EQ(position, 3);
  position = -1;
  EXPECT_EQ(kxtest::Text(NAuxiliary::NextToken(position, u";", source)), u"");
  EXPECT_EQ(position, -1);
}

TEST(StringHelpers, SplitToListAppends) {
  CBstrList list{CBstr(u"kept")};
  NAuxiliary::SplitToList(CBstr(u",a,,b,"), list, u",");
  std::vector<std::u16string> got;
  for (const auto& i : list) got.push_back(kxtest::Text(i));
  EXPECT_EQ(got, (std::vector<std::u16string>{u"kept", u"", u"a", u"", u"b"}));
  NAuxiliary::SplitToList(CBstr(), list, u",");
  EXPECT_EQ(list.size(), 5u);
}

TEST(StringHelpers, Utf8BothWays) {
  char* bytes = nullptr;
  // The surrogate pair becomes one four-byte sequence. The array is allocated for the caller, who
  // must release it with delete[].
  NAuxiliary::WideToUtf8(u"\u00e9\U0001F600", bytes);
  ASSERT_NE(bytes, nullptr);
  EXPECT_STREQ(bytes, "\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(kxtest::Text(NAuxiliary::Utf8ToCString(bytes)), u"\u00e9\U0001F600");
  delete[] bytes;
  // A marker address that is never dereferenced, used to show that null input leaves the output
  // pointer unwritten.
  char* untouched = reinterpret_cast<char*>(0x1);
  NAuxiliary::WideToUtf8(nullptr, untouched);
  EXPECT_EQ(untouched, reinterpret_cast<char*>(0x1));
  EXPECT_TRUE(NAuxiliary::Utf8ToCString(nullptr).IsEmpty());
}

TEST(StringHelpers, FormatStringGrowsPastItsFirstBuffer) {
  // The result is 1002 characters long, so losing its tail would drop the -5.
  std::string big(1000, 'z');
  EXPECT_EQ(NAuxiliary::FormatString("%s-%d", big.c_str(), 5), big + "-5");
  EXPECT_EQ(NAuxiliary::FormatString("%d", 42), "42");
}

}  // namespace
