/*
 * Checks the conversion between a list of texts and one line of comma-separated text. Splitting is
 * tested alone, then joining is tested together with splitting its result again.
 */
#include "text/comma_text.h"

#include <gtest/gtest.h>

#include "text/string_methods.h"

namespace {

// "a," yields a second, empty entry, while empty or blank text yields no entry. A quote left open
// runs to the end.
TEST(CommaText, SplitsAtCommasAndBlanksOutsideQuotes) {
  const struct {
    const char16_t* text;
    StringList entries;
  } cases[] = {
      {u"\"a ?? a@x\",\"b??b@x\"", {u"a ?? a@x", u"b??b@x"}},
      {u"a,b", {u"a", u"b"}},
      {u"a b", {u"a", u"b"}},
      {u"  a ,  b  ", {u"a", u"b"}},
      {u"\"x, y\",z", {u"x, y", u"z"}},
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"a,", {u"a", u""}},
      {u",a", {u"", u"a"}},
      {u"\"\"", {u""}},
      {u"\"open", {u"open"}},
      {u"", {}},
      {u"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.entries) << std::u16string(c.text).size();
}

// A lone empty entry is written as a pair of quotes, because empty text would read back as no
// entries.
TEST(CommaText, JoinsWithQuotesWhereNeededAndReadsBack) {
  const struct {
    StringList entries;
    const char16_t* text;
  } cases[] = {
      {{u"a??a@x", u"b c??b@x"}, u"a??a@x,\"b c??b@x\""},
      {{u"x,y", u"say \"hi\""}, u"\"x,y\",\"say \"\"hi\"\"\""},
      {{u""}, u"\"\""},
      {{}, u""},
      {{u"a", u""}, u"a,"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinCommaText(c.entries), c.text);
    EXPECT_EQ(SplitCommaText(JoinCommaText(c.entries)), c.entries);
  }
}

TEST(SameText, ComparesIgnoringCase) {
  EXPECT_TRUE(SameText(u"Alice", u"aLICE"));
  EXPECT_TRUE(SameText(u"", u""));
  EXPECT_TRUE(SameText(u"\u00C4x", u"\u00E4X"));
  EXPECT_FALSE(SameText(u"alice", u"alic"));
  EXPECT_FALSE(SameText(u"alice", u"alicf"));
}

}  // namespace
