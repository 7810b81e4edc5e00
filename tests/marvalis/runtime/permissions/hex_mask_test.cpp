// Reading, combining and changing group permission masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_combine.h"
#include "runtime/permissions/hex_mask_modify.h"
#include "support/string_text.h"

namespace {

// Digits are read from the left and bits from the highest down, so group n is bit 8 >> (n % 4) of
// digit n / 4. In "A5", A is 1010 for groups 0 and 2, and 5 is 0101 for groups 5 and 7.
TEST(HexMaskReadTest, GroupsOfAMask) {
  struct Case {
    const char16_t* mask;
    std::vector<LONG> groups;
  } cases[] = {
      {u"8", {0}},
      {u"1", {3}},
      {u"01", {7}},
      {u"F", {0, 1, 2, 3}},
      {u"0", {}},
      {u"", {}},
      {u"004", {9}},
      {u"A5", {0, 2, 5, 7}},
      {u"a5", {0, 2, 5, 7}},     // a lower-case digit reads as its upper-case digit
      {u"8g1", {0, 11}},         // no digit: no groups there, the others still count
      {u"80000000000000001", {0, 67}},
  };
  for (const auto& c : cases) {
    std::vector<LONG> ids;
    Global::HexMaskToGroupIds(c.mask, ids);
    EXPECT_EQ(ids, c.groups);
    int length = static_cast<int>(std::u16string(c.mask).size());
    // Runs from -1 to two digits past the end, so negative and too large group numbers must simply
    // read as not set.
    for (int n = -1; n < 4 * length + 8; ++n) {
      bool expected = std::find(c.groups.begin(), c.groups.end(), n) != c.groups.end();
      EXPECT_EQ(Global::IsBitSetInHexMask(c.mask, n), expected) << n;
    }
    // The expected groups are listed in ascending order, so looking at the first one is enough.
    EXPECT_EQ(Global::HexMaskFirstBitSet(c.mask), !c.groups.empty() && c.groups[0] == 0);
  }
  EXPECT_FALSE(Global::IsBitSetInHexMask(nullptr, 0));
  EXPECT_FALSE(Global::HexMaskFirstBitSet(nullptr));
}

// Group n becomes bit n of the number, which reverses the bits inside each digit: "1" is group 3
// and gives 8, "8" is group 0 and gives 1, and "01" is group 7 and gives 128.
TEST(HexMaskReadTest, ToLong) {
  struct Case {
    const char16_t* mask;
    LONG number;
    bool differsFromIt;  // HexMaskDiffersFromLong(mask, number)
  } cases[] = {
      {u"F", 15, false},
      {u"1", 8, false},
      {u"8", 1, false},
      {u"01", 128, false},
      {u"0", 0, false},
      {u"FFFFFFFF", -1, false},
      {u"00000008", 1 << 28, false},
      {u"000000000", 0, false},       // a ninth digit of "0" changes nothing
      {u"000000001", 0, true},        // groups beyond 31 make it differ
      {u"Z", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Global::HexMaskToLong(c.mask), c.number);
    EXPECT_EQ(Global::HexMaskDiffersFromLong(c.mask, c.number), c.differsFromIt);
    // Flipping bit 1 changes the state of group 1, so the comparison must report a difference for
    // every row.
    EXPECT_TRUE(Global::HexMaskDiffersFromLong(c.mask, c.number ^ 2));
  }
}

// The two questions are independent. "8" and "08" are groups 0 and 4 and do not meet. "00" holds
// no group, yet paired with "0" it still counts as not both zero.
TEST(HexMaskCombineTest, IntersectAndNotBothZero) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool intersect;
    bool notBothZero;
  } cases[] = {
      {u"F0", u"8", true, true},  {u"0F", u"8", false, true}, {u"0", u"0", false, false},
      {u"00", u"0", false, true}, {u"1", u"3", true, true},   {u"8", u"08", false, true},
      {u"g", u"F", false, true},  {u"f", u"1", true, true},   {u"", u"F", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Global::HexMasksIntersect(c.a, c.b), c.intersect);
    // Asked again with the masks swapped, because masks of different lengths must give the same
    // answer either way round.
    EXPECT_EQ(Global::HexMasksIntersect(c.b, c.a), c.intersect);
    EXPECT_EQ(Global::HexMasksNotBothZero(c.a, c.b), c.notBothZero);
  }
}

// AND drops a single trailing "0" digit, so "800" and "8" give "80", not "8". OR keeps its zeros.
// Equal groups can therefore have different texts, and comparing results as text is not enough to
// compare groups.
TEST(HexMaskCombineTest, OrAndAnd) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    const char16_t* orText;
    const char16_t* andText;
  } cases[] = {
      {u"8", u"01", u"81", u"0"},      // the last "0" digit of two goes
      {u"F0", u"8", u"F0", u"8"},
      {u"FF", u"F", u"FF", u"F"},
      {u"0", u"0", u"0", u"0"},        // one digit stays
      {u"C3", u"A5", u"E7", u"81"},
      {u"800", u"8", u"800", u"80"},   // only one last digit goes
      {u"a", u"5", u"F", u"0"},        // lower case read as upper, written upper
  };
  for (const auto& c : cases) {
    // The starting "x" shows that the result is added to the output, so a caller who reuses a
    // string has to empty it first.
    CBstr orResult(u"x");
    CBstr andResult(u"x");
    EXPECT_TRUE(Global::HexMaskOr(c.a, c.b, orResult));
    EXPECT_TRUE(Global::HexMaskAnd(c.a, c.b, andResult));
    EXPECT_EQ(kxtest::Text(orResult), std::u16string(u"x") + c.orText);  // appended
    EXPECT_EQ(kxtest::Text(andResult), std::u16string(u"x") + c.andText);
  }
  CBstr untouched(u"x");
  // A character that is no hex digit in either mask fails the whole operation before anything is
  // appended.
  EXPECT_FALSE(Global::HexMaskOr(u"8", u"g", untouched));
  EXPECT_FALSE(Global::HexMaskAnd(u"8-", u"8", untouched));
  EXPECT_EQ(kxtest::Text(untouched), u"x");
}

// The result tells whether the mask was changed, so false means either nothing to do or a refusal.
// Setting group 9 widens "0" to "004"; clearing it again removes all trailing zero digits, where
// HexMaskAnd removes only one.
TEST(HexMaskModifyTest, SetAndClearGroups) {
  struct Case {
    const char16_t* before;
    int group;
    // The character '1' or '0', not the number; any other value is refused.
    WCHAR value;
    bool changed;
    const char16_t* after;
  } cases[] = {
      {u"0", 9, u'1', true, u"004"},
      {u"004", 9, u'0', true, u"0"},
      {u"0", 0, u'1', true, u"8"},
      {u"8", 0, u'1', false, u"8"},     // already set: unchanged, not widened
      {u"0", 20, u'0', false, u"0"},    // already clear
      {u"F", 3, u'0', true, u"E"},
      {u"81", 7, u'0', true, u"8"},     // trailing zero digits go
      {u"0001", 15, u'0', true, u"0"},
      {u"a", 1, u'1', true, u"E"},      // written in upper case
      {u"", 2, u'1', true, u"2"},
      {u"0", 511, u'1', true, nullptr},  // the last group a mask holds
      // Refused: unknown values, groups outside the mask's room, masks with no-digits.
      {u"0", 1, u'2', false, u"0"},
      {u"0", -1, u'1', false, u"0"},
      {u"0", 512, u'1', false, u"0"},
      {u"0", 2147483647, u'1', false, u"0"},
      {u"g", 0, u'1', false, u"g"},
      {u"8G", 5, u'0', false, u"8G"},
  };
  for (const auto& c : cases) {
    CBstr mask(c.before);
    EXPECT_EQ(Global::ModifyPermissionForGroupInMask(mask, c.group, c.value), c.changed) << c.group;
    if (c.after) {
      EXPECT_EQ(kxtest::Text(mask), c.after);
    } else {
      EXPECT_EQ(mask.GetLength(), 128);
      EXPECT_TRUE(Global::IsBitSetInHexMask(mask.GetString(), c.group));
    }
  }
}

// Writes groups 0 up to the number's highest set bit and leaves the rest alone. For 2 on "8" that
// is groups 0 and 1, giving "4"; for 1 on "F" only group 0 is written, so the text stays "F" and
// the call still returns true.
TEST(HexMaskModifyTest, LongToMask) {
  struct Case {
    LONG number;
    const char16_t* before;
    const char16_t* after;
  } cases[] = {
      {1, u"F", u"F"},         // groups above the highest set bit keep their state
      {0, u"F", u"7"},         // only group 0 is written
      {8, u"0", u"1"},
      {128, u"0", u"01"},
      {2, u"8", u"4"},         // group 0 cleared, group 1 set
      {-1, u"0", u"FFFFFFFF"},
      {-2147483647 - 1, u"0", u"00000001"},
      {15, u"0F", u"FF"},
  };
  for (const auto& c : cases) {
    CBstr mask(c.before);
    EXPECT_TRUE(Global::LongToHexMask(c.number, mask));
    EXPECT_EQ(kxtest::Text(mask), c.after);
  }
  // An unreadable digit refuses the change and leaves the text as it was.
  CBstr bad(u"x1");
  EXPECT_FALSE(Global::LongToHexMask(7, bad));
  EXPECT_EQ(kxtest::Text(bad), u"x1");
}

TEST(HexMaskModifyTest, LongAndMaskAgree) {
  const LONG numbers[] = {0, 1, 8, 255, 0x12345678, -1, 0x7FFFFFFF, -2147483647 - 1};
  for (LONG n : numbers) {
    // The round trip needs an empty starting mask, since groups above the highest set bit would
    // otherwise survive and change the number read back.
    CBstr mask(u"0");
    ASSERT_TRUE(Global::LongToHexMask(n, mask));
    EXPECT_EQ(Global::HexMaskToLong(mask.GetString()), n);
    EXPECT_FALSE(Global::HexMaskDiffersFromLong(mask.GetString(), n));
  }
}

}  // namespace
