// One filter: its text form, pattern changes, names left out; the pattern rules (matching,
// all-files patterns, wildcards that can stand for each other).
#include "runtime/auxiliary/transfer_filter.h"

#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "runtime/auxiliary/filter_wildcard.h"

using filter_test::Describe;
using filter_test::Narrow;
using NAuxiliary::CFileExploreFilter;

namespace {

TEST(FilterPattern, MatchesWholeNamesWithoutRegardToCase) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool matches;
  };
  const Case cases[] = {
      {u"a?c", u"ac", true},        {u"a?c", u"abc", true},        {u"a?c", u"abbc", false},
      {u"a?c", u"ABC", true},       {u"*", u"", true},             {u"*", u"anything.at.all", true},
      {u"*.txt", u"a.TXT", true},   {u"*.txt", u"a.txt.bak", false}, {u"*.txt", u".txt", true},
      {u"a*b*c", u"aXbYc", true},   {u"a*b*c", u"acb", false},     {u"abc", u"abcd", false},
      {u"abc", u"ab", false},       {u"", u"", true},              {u"", u"a", false},
      {u"?", u"", true},            {u"??", u"a", true},           {u"?", u"ab", false},
      {u"*.*", u"noext", false},    {u"*.*", u"a.b", true},        {u"\u00e9*", u"\u00c9t\u00e9", true},
      {u"**a**", u"bab", true},     {u"*?*?*", u"", true},         {u"a*", nullptr, false},
  };
  for (const Case& c : cases) {
    // The last row has a null name, which the failure message replaces by a literal instead of
    // passing it to Narrow.
    EXPECT_EQ(NAuxiliary::MatchesFilterPattern(c.pattern, c.name), c.matches)
        << Narrow(c.pattern) << " / " << (c.name ? Narrow(c.name) : "(null)");
  }
}

TEST(FilterPattern, ManyStarsStayCheap) {
  // A matcher that retries the rest of the name for each star by plain backtracking would need an
  // astronomical number of steps here. The test sets no time limit, so such a matcher shows up as
  // a hang.
  const std::u16string stars(2000, u'*');
  const std::u16string name(2000, u'a');
  EXPECT_TRUE(NAuxiliary::MatchesFilterPattern((stars + u"b").c_str(), (name + u"b").c_str()));
  // This is the costly direction: the name holds no b, so every way of sharing it out among the
  // stars has to be ruled out before the answer can be false.
  EXPECT_FALSE(NAuxiliary::MatchesFilterPattern((stars + u"b").c_str(), name.c_str()));
}

// This rule is separate from matching: *.* counts as all files here, although MatchesFilterPattern
// refuses a name without a dot for it. Trailing dots do no harm (*. and *..), but *..* is refused,
// and so is a pattern that does not start with a star.
TEST(FilterPattern, AllFilesPatterns) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"*", true},      {u"*.*", true},    {u"***", true},     {u"*.", true},   {u"*.*.*", true},
      {u"*..", true},    {u"*..*", false},  {u"*.txt", false},  {u".*", false},  {u"", false},
      {u"?", false},     {u"a*", false},    {u"*.?", false},    {nullptr, false},
  };
  for (const auto& [pattern, all] : cases) {
    EXPECT_EQ(NAuxiliary::IsAllFilesPattern(pattern), all) << (pattern ? Narrow(pattern) : "(null)");
    // The overload for a whole filter has to agree with the one for the bare pattern; the null row
    // is tried with the pointer form alone.
    if (pattern) {
      EXPECT_EQ(NAuxiliary::IsAllFilesPattern(CFileExploreFilter(u".\\", pattern, 0)), all);
    }
  }
}

// The rows fit one rule: the same wildcards in the same order, with equal text between them
// regardless of case, while the text before the first and after the last may differ. So a*B?c goes
// with z*b?Q, but x*.* does not go with *.t*, because "." and ".t" differ. The pair * and *.* is
// accepted although the number of stars differs.
TEST(FilterPattern, CompatibleWildcards) {
  struct Case {
    const char16_t* one;
    const char16_t* other;
    bool compatible;
  };
  const Case cases[] = {
      {u"a*.txt", u"b*.doc", true}, {u"*.t?t", u"*.txt", false}, {u"*", u"*.*", true},
      {u"x*.*", u"*.*", true},     {u"x*.*", u"*.t*", false},     {u"a*B?c", u"z*b?Q", true},  {u"*.T?T", u"*.t?t", true},
      {u"?", u"*", false},          {u"a?", u"b?", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NAuxiliary::AreWildcardsCompatible(c.one, c.other), c.compatible) << Narrow(c.one) << " / " << Narrow(c.other);
}

// Describe gives the flags in hexadecimal, the folder, the pattern and the left-out names joined
// by semicolons. A default filter is not an empty one: it stands for *.* in the current folder,
// while Empty() has neither folder nor pattern.
TEST(FileExploreFilter, DefaultAndCopies) {
  const CFileExploreFilter filter;
  EXPECT_EQ(Describe(filter), "00|.\\|*.*|");
  CFileExploreFilter copy(u"a\\", u"*.c", 0x13, {u"x", u"y"});
  const CFileExploreFilter second = copy;
  EXPECT_EQ(Describe(second), "13|a\\|*.c|x;y");
  EXPECT_EQ(Describe(CFileExploreFilter::Empty()), "00|||");
}

// Bits 0x01 and 0x10 together print -R, 0x01 alone prints -r and 0x10 alone prints nothing. 0x3D
// is 0x01+0x04+0x08+0x10+0x20 and gives all four switches, while 0x02 and 0x40 leave no trace in
// the text. The blank before -x appears only when a folder or pattern precedes it.
TEST(FileExploreFilter, TextForm) {
  const std::pair<CFileExploreFilter, const char*> cases[] = {
      {CFileExploreFilter(u"sub\\", u"*.txt", 0x02), "<sub\\*.txt>"},
      {CFileExploreFilter(u"docs\\", u"*.*", 0x13), "-R <docs\\*.*>"},
      {CFileExploreFilter(u"docs\\", u"*.*", 0x11), "-R <docs\\*.*>"},
      {CFileExploreFilter(u"docs\\", u"*.*", 0x01), "-r <docs\\*.*>"},
      {CFileExploreFilter(u".\\", u"a", 0x3D), "-R -s -n -f <.\\a>"},
      {CFileExploreFilter(u".\\", u"a", 0x40), "<.\\a>"},
      {CFileExploreFilter(u".\\", u"*", 0x10), "<.\\*>"},
      {CFileExploreFilter(u".\\", u"*.*", 0x03, {u"*.tmp", u"*.bak"}), "-r <.\\*.* -x *.tmp,*.bak>"},
      {CFileExploreFilter(u"", u"", 0x00, {u"a"}), "<-x a>"},
      {CFileExploreFilter(u"", u"", 0x00), "<>"},
  };
  for (const auto& [filter, text] : cases) EXPECT_EQ(Narrow(filter.ToString()), text) << Describe(filter);
}

TEST(FileExploreFilter, PatternChangesAndDescent) {
  CFileExploreFilter filter(u".\\", u"docs", 0x04);
  // SetPattern replaces the flags together with the pattern and keeps the folder: 0x04 is gone
  // afterwards, not combined with 0x02.
  filter.SetPattern(u"*.txt", 0x02);
  EXPECT_EQ(Describe(filter), "02|.\\|*.txt|");
  filter.SetPattern(u"docs", 0x00);
  filter.Descend(u"*.doc", 0x03);
  EXPECT_EQ(Describe(filter), "03|docs\\|*.doc|");
  // The old pattern is joined on as it stands, even with a wildcard in it, so *.doc becomes a
  // folder level.
  filter.Descend(u"x", 0x00);
  EXPECT_EQ(Describe(filter), "00|docs\\*.doc\\|x|");
  EXPECT_EQ(NAuxiliary::JoinFolderAndPattern(u".\\", u"a"), u"a\\");
  // The closing backslash is added even for an empty pattern, which leaves two in a row.
  EXPECT_EQ(NAuxiliary::JoinFolderAndPattern(u"b\\", u""), u"b\\\\");
  EXPECT_EQ(NAuxiliary::JoinFolderAndPattern(u"", u"a"), u"a\\");
}

TEST(FileExploreFilter, ExcludedNames) {
  // Names are left out by the same pattern rules as above: a?c also covers ac, and *.TMP covers
  // x.tmp but not x.tmp2.
  const CFileExploreFilter filter(u".\\", u"*", 0x02, {u"a?c", u"*.TMP"});
  const std::pair<const char16_t*, bool> cases[] = {
      {u"ac", true}, {u"abc", true}, {u"abbc", false}, {u"x.tmp", true}, {u"x.tmp2", false}, {u"", false},
  };
  for (const auto& [name, excluded] : cases) EXPECT_EQ(filter.IsExcluded(name), excluded) << Narrow(name);
  EXPECT_FALSE(CFileExploreFilter().IsExcluded(u"anything"));
}

}  // namespace
