// The naming rules of user-defined fields: the token, the number behind it, the lowest free
// number, the column names of new fields and their default labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customization/user_field_names.h"
#include "support/string_text.h"

namespace {

// These tests put tables of inputs through free functions that keep no state between calls.
// Together the functions cover the naming of a new field: find the token in existing columns, read
// the number behind it, pick the lowest free number, build the column name and derive a label that
// is not yet taken.
TEST(UserFieldNamesTest, TheTokenCountsOnlyAfterTheFirstCharacterInAnyLetterCase) {
  struct Case {
    const char16_t* column;
    bool templateProject;
    int position;
    LONG number;
  } cases[] = {
      {u"BG_USER_03", false, 2, 3},
      {u"bg_user_12", false, 2, 12},
      {u"_USER_01", false, -1, 0},
      {u"BG_STATUS", false, -1, 0},
      {u"BG_USER_TEMPLATE_02", true, 2, 2},
      {u"BG_USER_02", true, -1, 0},
      {u"BG_USER_", false, 2, 0},
  };
  for (const Case& c : cases) {
    const WCHAR* token = Global::UserFieldToken(c.templateProject);
    const int at = Global::UserTokenPosition(CBstr(c.column), token);
    EXPECT_EQ(at, c.position) << std::string(c.column, c.column + 10);
    // The position found above is passed on as it is: -1 gives number 0, and so does a token
    // without digits, as in BG_USER_.
    EXPECT_EQ(Global::UserFieldNumber(CBstr(c.column), at, token), c.number);
  }
}

TEST(UserFieldNamesTest, TheLowestFreeNumberIsTheFirstGapOfTheSortedWalk) {
  struct Case {
    std::vector<LONG> used;
    LONG free;
  } cases[] = {
      {{}, 1},           {{1, 2, 4}, 3},          {{2, 3}, 1},          {{4, 2, 1}, 3},
      {{1, 1, 2}, 3},    {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},           {{0, 1}, 2},
  };
  // For 1, 2, 4 the walk expects 1, then 2, then 3, meets 4 and answers 3. Duplicates do not
  // advance it, and a 0 is not counted.
  for (const Case& c : cases) EXPECT_EQ(Global::LowestFreeUserFieldNumber(c.used), c.free);
}

TEST(UserFieldNamesTest, ColumnNamesHaveALeadingZeroBelowTen) {
  EXPECT_EQ(kxtest::Text(Global::UserFieldColumnName(CBstr(u"BG"), 3, false)), u"BG_USER_03");
  EXPECT_EQ(kxtest::Text(Global::UserFieldColumnName(CBstr(u"BG"), 10, false)), u"BG_USER_10");
  EXPECT_EQ(kxtest::Text(Global::UserFieldColumnName(CBstr(u"BG"), 1, true)), u"BG_USER_TEMPLATE_01");
  EXPECT_EQ(kxtest::Text(Global::UserFieldColumnName(CBstr(u"DS"), 42, true)), u"DS_USER_TEMPLATE_42");
}

TEST(UserFieldNamesTest, TheDefaultLabelCountsOnFromTheNumberedLabels) {
  const CBstr column(u"BG_USER_05");
  struct Case {
    std::vector<CBstr> labels;
    const char16_t* label;
  } cases[] = {
      {{}, u"BG_USER_05"},
      {{CBstr(u"Severity"), CBstr(u"BG_USER_0")}, u"BG_USER_05"},
      {{CBstr(u"BG_USER_05(1)"), CBstr(u"BG_USER_05(2)")}, u"BG_USER_05(3)"},
      {{CBstr(u"bg_user_05(7)"), CBstr(u"BG_USER_05(2)")}, u"BG_USER_05(8)"},
      {{CBstr(u"BG_USER_05")}, u"BG_USER_05(1)"},
      {{CBstr(u"BG_USER_05 copy"), CBstr(u"BG_USER_05(x)"), CBstr(u"BG_USER_05(4) ")}, u"BG_USER_05(1)"},
  };
  // The highest number wins, not the count: (7) and (2) give (8). The bare name gives (1), and
  // endings that are not exactly a number in brackets, such as "(4) ", add no number.
  for (const Case& c : cases) EXPECT_EQ(kxtest::Text(Global::DefaultUserFieldLabel(column, c.labels)), c.label);
}

}  // namespace
