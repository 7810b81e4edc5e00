/*
 * Checks splitting of text, tests for blanks, conversion of byte strings and the reading of
 * command line options into a list. The split and command line tests start from a filled list to
 * show that old entries are replaced. CommandLineGuard swaps in arguments for one scope, and
 * ParseCommandLine then reads them from the process-wide setting.
 */
#include "text/string_list.h"

#include <gtest/gtest.h>

#include <optional>

#include "kx/environment.h"

namespace {

// Restores the real command line whatever the test does.
class CommandLineGuard {
 public:
  explicit CommandLineGuard(StringList arguments) { KxSetCommandLineArguments(std::move(arguments)); }
  ~CommandLineGuard() { KxSetCommandLineArguments(std::nullopt); }
  // Not copyable, since the end of a copy would restore the real command line while the test still
  // needs its own.
  CommandLineGuard(const CommandLineGuard&) = delete;
  CommandLineGuard& operator=(const CommandLineGuard&) = delete;
};

// SplitString takes a delimiter of one unit; with none or two, the list ends up empty. Empty text
// still gives one empty entry. SplitStringAny cuts at whichever unit of the delimiter comes first.
TEST(SplitStringTest, SplitsAtEachDelimiterInOrder) {
  struct Case {
    bool any;
    std::u16string text;
    std::u16string delimiter;
    StringList expected;
  } cases[] = {
      {false, u"a;;b", u";", {u"a", u"", u"b"}},
      {false, u"a;", u";", {u"a", u""}},
      {false, u"", u";", {u""}},
      {false, u"a;b", u"", {}},
      {false, u"a;b", u";;", {}},
      {false, u"x\U0001F600;y", u";", {u"x\U0001F600", u"y"}},
      // A delimiter that is half of a pair never splits the pair.
      {false, u"x\U0001F600y", std::u16string(1, u'\xDE00'), {u"x\U0001F600y"}},
      {true, u"a\\b/c", u"\\/", {u"a", u"b", u"c"}},
      {true, u"a/b\\c", u"\\/", {u"a", u"b", u"c"}},
      {true, u"a", u"", {}},
      {true, u"a;b", u";", {u"a", u"b"}},
  };
  for (const Case& c : cases) {
    StringList list{u"old", u"entries"};
    if (c.any)
      SplitStringAny(c.text, c.delimiter, list);
    else
      SplitString(c.text, c.delimiter, list);
    EXPECT_EQ(list, c.expected) << (c.any ? "any " : "") << testing::PrintToString(c.text) << " at "
                                << testing::PrintToString(c.delimiter);
  }
}

TEST(SplitStringTest, FindsWholeUnitsOnly) {
  const std::u16string text = u"a\U0001F600b";
  EXPECT_EQ(FindWholeUnits(text, u"\U0001F600"), 1u);
  // Half of a surrogate pair is not found inside the whole pair.
  EXPECT_EQ(FindWholeUnits(text, std::u16string(1, text[1])), std::u16string::npos);
  EXPECT_EQ(FindWholeUnits(text, std::u16string(1, text[2])), std::u16string::npos);
  // The search starts at 1, but the result counts from the start of the text.
  EXPECT_EQ(FindWholeUnits(u"abab", u"ab", 1), 2u);
  EXPECT_EQ(FindWholeUnits(u"abc", u""), std::u16string::npos);
}

// The two functions differ: IsSpaceChar accepts vertical tab and form feed, IsBlankStr does not.
TEST(BlankTextTest, OnlyTabsLineBreaksAndBlanksAreBlank) {
  EXPECT_TRUE(IsBlankStr(u""));
  EXPECT_TRUE(IsBlankStr(u" \t\r\n"));
  EXPECT_FALSE(IsBlankStr(u"\v"));
  EXPECT_FALSE(IsBlankStr(u"\f"));
  EXPECT_FALSE(IsBlankStr(u"  a "));
  for (int c : {9, 10, 11, 12, 13, 32}) EXPECT_TRUE(IsSpaceChar(static_cast<char16_t>(c))) << c;
  for (int c : {0, 8, 14, 31, int{'a'}, 0xA0}) EXPECT_FALSE(IsSpaceChar(static_cast<char16_t>(c))) << c;
}

TEST(PCharToStrTest, NullIsEmptyAndBytesAreUtf8) {
  EXPECT_EQ(PCharToStr(nullptr), u"");
  EXPECT_EQ(PCharToStr(""), u"");
  // The literal is broken before the "e" because a hex escape would take that letter as a further
  // digit.
  EXPECT_EQ(PCharToStr("Gr\xC3\xBC\xC3\x9F"
                       "e"),
            u"Grüße");
  // 0xFF can't occur in UTF-8 and turns into one replacement character; the text after it is kept.
  EXPECT_EQ(PCharToStr("a\xFF"
                       "b"),
            u"a\uFFFDb");
}

// A lone "-" is a plain argument, so "-name -" gives "name=-". Plain arguments that follow no
// option, such as "y" and "extra", are dropped.
TEST(ParseCommandLineTest, OptionsTakeTheNextPlainArgument) {
  struct Case {
    StringList arguments;
    StringList expected;
  } cases[] = {
      {{u"-a", u"-b", u"x", u"y"}, {u"a=", u"b=x"}},
      {{u"v", u"-", u"-c"}, {u"c="}},
      {{u"-name", u"-", u"-flag"}, {u"name=-", u"flag="}},
      {{u"-host", u"srv", u"-port", u"80", u"extra"}, {u"host=srv", u"port=80"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    CommandLineGuard guard(c.arguments);
    StringList list{u"stale"};
    ParseCommandLine(list);
    EXPECT_EQ(list, c.expected) << testing::PrintToString(c.arguments);
  }
}

// Nothing is remembered between calls: the second one sees the new arguments, and "first=1" is
// gone from the list.
TEST(ParseCommandLineTest, ReadsTheArgumentsAtEachCall) {
  StringList list;
  {
    CommandLineGuard guard({u"-first", u"1"});
    ParseCommandLine(list);
    EXPECT_EQ(list, StringList{u"first=1"});
  }
  {
    CommandLineGuard guard({u"-second", u"2"});
    ParseCommandLine(list);
    EXPECT_EQ(list, StringList{u"second=2"});
  }
}

}  // namespace
