/*
 * Checks string helpers whose results partly depend on process-wide far-east values. FarEast sets
 * those values from a locale for one scope, and several tests call a helper before and after
 * creating it to show the difference. Surrogate pairs stand in for the double-byte characters that
 * the helpers must not tear apart.
 */
#include "text/string_methods.h"

#include <gtest/gtest.h>

#include "kx/codepage.h"
#include "kx/locale.h"

namespace {

// Sets the far-east values for one test and takes them again from the user locale afterwards.
class FarEast {
 public:
  explicit FarEast(LCID locale) { TakeFarEastValues(locale); }
  ~FarEast() { TakeFarEastValues(GetUserDefaultLCID()); }
  // A copy would put the values back twice, the first time too early.
  FarEast(const FarEast&) = delete;
  FarEast& operator=(const FarEast&) = delete;
};

// kHigh reads kPair, so it must stay below it: within a file such objects are initialised in order
// of definition.
const std::u16string kPair = u"\U0001F600";  // high then low surrogate
const char16_t kHigh = kPair[0];

// Language 0 is no proof of a western locale: 0x0804 also gives 0 and is told apart by IsFarEast.
TEST(StringMethodsTest, FarEastValuesFollowThePrimaryLanguage) {
  struct Case {
    LCID locale;
    bool farEast;
    int language;
  } cases[] = {{0x0411, true, 1}, {0x0412, true, 2}, {0x0804, true, 0}, {0x0409, false, 0}, {0x0407, false, 0}};
  for (const Case& c : cases) {
    FarEast values(c.locale);
    EXPECT_EQ(IsFarEast(), c.farEast) << c.locale;
    EXPECT_EQ(GetFarEastLanguage(), c.language) << c.locale;
  }
  // Each guard has put the user's values back by now; the check expects a user locale outside the
  // far east.
  EXPECT_FALSE(IsFarEast());
}

TEST(StringMethodsTest, ReplacesNewLineMarkers) {
  EXPECT_EQ(ReplaceNewLine(u"a<\\n>b<\\n>"), u"a\r\nb\r\n");
  EXPECT_EQ(ReplaceNewLine(u"plain </n> text"), u"plain </n> text");
  EXPECT_EQ(ReplaceNewLine2(u"a</n>b</n>"), u"a\r\nb\r\n");
  EXPECT_EQ(ReplaceNewLine2(u"<\\n>"), u"<\\n>");
  EXPECT_EQ(ReplaceNewLine(u""), u"");
}

// Positions count from 1: "a" is 1, the high surrogate 2, the low one 3 and "b" 4. Positions
// outside the text, 0 and 9, give false.
TEST(StringMethodsTest, LeadAndTrailUnitsOnlyUnderFarEast) {
  const std::u16string text = u"a" + kPair + u"b";
  EXPECT_FALSE(IsLeadByteAt(text, 2));
  FarEast values(0x0411);
  EXPECT_FALSE(IsLeadByteAt(text, 1));
  EXPECT_TRUE(IsLeadByteAt(text, 2));
  EXPECT_FALSE(IsLeadByteAt(text, 3));
  EXPECT_FALSE(IsLeadByteAt(text, 0));
  EXPECT_FALSE(IsLeadByteAt(text, 9));
  EXPECT_TRUE(IsTrailByteAt(text, 3));
  EXPECT_FALSE(IsTrailByteAt(text, 2));
  EXPECT_FALSE(IsTrailByteAt(text, 4));
  EXPECT_FALSE(IsTrailByteAt(text, 1));
}

TEST(StringMethodsTest, TrimKeepsOneBlankAfterALoneLead) {
  const std::u16string lone = u"ab" + std::u16string(1, kHigh);
  EXPECT_EQ(TrimRightDBCS(lone + u"  \t"), lone);
  EXPECT_EQ(TrimDBCS(u" \r\nx y \n"), u"x y");
  FarEast values(0x0411);
  // Under far-east values, a high surrogate without its partner keeps one following blank, as if
  // that were its second half. After a whole pair all blanks go.
  EXPECT_EQ(TrimRightDBCS(lone + u"  \t"), lone + u" ");
  EXPECT_EQ(TrimRightDBCS(u"a" + kPair + u"  "), u"a" + kPair);
  EXPECT_EQ(TrimRightDBCS(u"   "), u"");
  EXPECT_EQ(TrimDBCS(u"  " + lone + u" \n"), lone + u" ");
}

TEST(StringMethodsTest, LeftNeverEndsOnAHighSurrogate) {
  const std::u16string text = u"ab" + kPair + u"c";
  EXPECT_EQ(LeftStrDBCS(text, 2), u"ab");
  // Three units would end between the halves of the pair, so the cut moves back to two.
  EXPECT_EQ(LeftStrDBCS(text, 3), u"ab");
  EXPECT_EQ(LeftStrDBCS(text, 4), u"ab" + kPair);
  EXPECT_EQ(LeftStrDBCS(text, 99), text);
  EXPECT_EQ(LeftStrDBCS(text, 0), u"");
}

TEST(StringMethodsTest, AlphaNumericReplacement) {
  EXPECT_EQ(ReplaceNonAlphaNumeric(u"a-b c"), u"a_b_c");
  EXPECT_EQ(ReplaceNonAlphaNumeric(u"Grüße_1.2"), u"Grüße_1_2");
  EXPECT_EQ(ReplaceNonAlphaNumeric(u"x" + kPair + u"!"), u"x" + kPair + u"_");
  EXPECT_EQ(ReplaceNonAlphaNumeric(u"\u65E5\u672C"), u"\u65E5\u672C");
  // Before the Japanese values are set, the half-width range counts for nothing and U+FF61 becomes
  // an underscore. Afterwards U+FF61 to U+FF9F is kept.
  EXPECT_FALSE(IsHalfWidthKatakana(0xFF71));
  EXPECT_EQ(ReplaceNonAlphaNumeric(u"\uFF61"), u"_");
  FarEast japanese(0x0411);
  EXPECT_TRUE(IsHalfWidthKatakana(0xFF61));
  EXPECT_TRUE(IsHalfWidthKatakana(0xFF9F));
  EXPECT_FALSE(IsHalfWidthKatakana(0xFF60));
  EXPECT_FALSE(IsHalfWidthKatakana(0xFFA0));
  EXPECT_EQ(ReplaceNonAlphaNumeric(u"\uFF61"), u"\uFF61");
}

TEST(StringMethodsTest, CaseAndPositions) {
  EXPECT_EQ(LowerCaseFileName(u"C:\\ÄBC.TXT"), u"c:\\äbc.txt");
  EXPECT_EQ(UpperCaseFileName(u"c:\\äbc.txt"), u"C:\\ÄBC.TXT");
  // Positions start at 1, and 0 means not found.
  EXPECT_EQ(PosAnsi(u"b", u"abcb"), 2u);
  EXPECT_EQ(PosAnsi(u"x", u"abc"), 0u);
  EXPECT_EQ(PosAnsi(std::u16string(1, kPair[1]), u"a" + kPair), 0u);
  EXPECT_EQ(PosAnsi(kPair, u"a" + kPair), 2u);
}

// Blanks around the digits are refused. 2147483648 is one above the largest int32_t and is
// refused, not wrapped.
TEST(StringMethodsTest, WholeTextIntegers) {
  struct Case {
    const char16_t* text;
    bool valid;
    int32_t value;
  } cases[] = {{u"50", true, 50},  {u"-7", true, -7},         {u"+3", true, 3},
               {u"abc", false, 0}, {u"", false, 0},           {u" 5", false, 0},
               {u"5 ", false, 0},  {u"2147483648", false, 0}, {u"2147483647", true, 2147483647}};
  for (const Case& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(c.text, value), c.valid) << KxToUtf8(c.text);
    // The output is not checked after a failed parse, so tests promise nothing about it.
    if (c.valid) {
      EXPECT_EQ(value, c.value) << KxToUtf8(c.text);
    }
  }
}

}  // namespace
