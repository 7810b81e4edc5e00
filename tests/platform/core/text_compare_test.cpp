#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kx/text.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

struct CompareCase {
  const char16_t* a;
  const char16_t* b;
  int sensitive;    // sign of lstrcmpW(a, b)
  int insensitive;  // sign of lstrcmpiW(a, b)
};

const CompareCase kCompareCases[] = {
    {u"abc", u"abc", 0, 0},
    {u"abc", u"ABC", -1, 0},          // lower case first, equal without case
    {u"aB", u"Ab", -1, 0},            // case decided left to right after the letters
    {u"ab", u"Aa", 1, 1},             // letters decide before case
    {u"a", u"B", -1, -1},             // not ordinal ('B' < 'a' by code)
    {u"Y", u"y", 1, 0},
    {u"Yes", u"y", 1, 1},
    {u"", u"a", -1, -1},
    {u"abc", u"abcd", -1, -1},
    {u"BG_BUG", u"BGA", -1, -1},      // underscore sorts before letters
    {u"A1", u"AA", -1, -1},           // digits before letters
    {u"a+", u"a_", 1, 1},             // '+' after the punctuation
    {u"coop", u"co-op", -1, -1},      // hyphen only breaks ties
    {u"co-op", u"cop", -1, -1},
    {u"resume", u"r\u00E9sum\u00E9", -1, -1},  // accent after the letters
    {u"r\u00E9sum\u00E9", u"resumf", -1, -1},
    {u"\u00C9", u"\u00E9", 1, 0},
    {u"stra\u00DFe", u"strasse", 1, 1},      // sharp s expands to "ss", then differs by accent
    {u"\u0416", u"\u0436", 1, 0},            // Cyrillic Zhe
    {u"\u03A3", u"\u03C3", 1, 0},            // Greek Sigma
    {u"z", u"\u0436", -1, -1},               // Latin before Cyrillic
    {u"Ab", u"aC", -1, -1},                  // a later letter outweighs an earlier case
    {u"BUG~12", u"bug~12", 1, 0},
    {u"ab", u"ab-", -1, -1},                 // a trailing hyphen still breaks the tie
    {u"ab\x01", u"ab", 0, 0},                // control characters are ignored
    {u"a\x01" u"b", u"aB", -1, 0},
    {u"ab", u"ab\u00E9", -1, -1},
    // Ignored characters still break a tie when both texts hold them, by their codes.
    {u"\x02", u"\x01", 1, 1},
    {u"ab\x01", u"ab\x02", -1, -1},
    {u"a\x02" u"b", u"A\x01" u"b", -1, 1},  // the case decides before them
    {u"a\x01\x02", u"a\x01", 0, 0},         // one text has no second one: no tie-break
    // A letter followed by a combining mark weighs as the precomposed letter.
    {u"\u00C1BC", u"A\u0301BC", 0, 0},
    {u"\u00E1bc", u"A\u0301BC", -1, 0},
    {u"e\u0301", u"\u00E8", 1, 1},           // acute after grave, as the precomposed letters
    {u"c\u030C", u"\u010D", 0, 0},
    {u"Z\u030Ca", u"\u017Da", 0, 0},
    {u"A\u0301", u"Ab", -1, -1},             // one letter, not two
};

TEST(TextCompare, LinguisticOrder) {
  for (const auto& c : kCompareCases) {
    SCOPED_TRACE(testing::Message() << "case index " << (&c - kCompareCases));
    EXPECT_EQ(Sign(lstrcmpW(c.a, c.b)), c.sensitive);
    EXPECT_EQ(Sign(lstrcmpW(c.b, c.a)), -c.sensitive);
    EXPECT_EQ(Sign(lstrcmpiW(c.a, c.b)), c.insensitive);
    EXPECT_EQ(Sign(lstrcmpiW(c.b, c.a)), -c.insensitive);
  }
}

// Every pair of a set of texts mixing plain ASCII with hyphens, ignored characters, accented
// letters and combining marks is ordered consistently: sorted, no text compares below one sorted
// before it.
TEST(TextCompare, OneConsistentOrderOverMixedTexts) {
  const char16_t alphabet[] = {u'a', u'B', u'b', u'-', u'1', u'_', u'\x01', u'\u00E9', u'\u0301'};
  std::vector<std::u16string> texts{u""};
  for (size_t begin = 0, length = 1; length <= 3; ++length) {
    const size_t end = texts.size();
    for (size_t i = begin; i < end; ++i)
      for (char16_t c : alphabet) texts.push_back(texts[i] + c);
    begin = end;
  }
  for (auto compare : {lstrcmpW, lstrcmpiW}) {
    std::vector<std::u16string> sorted = texts;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const std::u16string& x, const std::u16string& y) { return compare(x.c_str(), y.c_str()) < 0; });
    for (size_t i = 0; i < sorted.size(); ++i)
      for (size_t j = i + 1; j < sorted.size(); ++j)
        ASSERT_LE(compare(sorted[i].c_str(), sorted[j].c_str()), 0) << i << " " << j;
  }
}

TEST(TextCompare, NullArguments) {
  EXPECT_EQ(lstrcmpW(nullptr, nullptr), 0);
  EXPECT_LT(lstrcmpW(nullptr, u""), 0);
  EXPECT_GT(lstrcmpiW(u"", nullptr), 0);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(u"abc"), 3);
}

struct CaseMapCase {
  char16_t lower;
  char16_t upper;
};

const CaseMapCase kCaseMaps[] = {
    {u'a', u'A'},      {u'z', u'Z'},      {u'\u00E9', u'\u00C9'}, {u'\u00FF', u'\u0178'},
    {u'\u0101', u'\u0100'}, {u'\u017E', u'\u017D'}, {u'\u03B1', u'\u0391'}, {u'\u03C9', u'\u03A9'},
    {u'\u0436', u'\u0416'}, {u'\u0451', u'\u0401'}, {u'\u0561', u'\u0531'}, {u'\uFF41', u'\uFF21'},
};

TEST(TextCase, CharUpperAndLowerMapTheBmp) {
  for (const auto& m : kCaseMaps) {
    EXPECT_EQ(KxCharUpper(m.lower), m.upper) << std::hex << int(m.lower);
    EXPECT_EQ(KxCharLower(m.upper), m.lower) << std::hex << int(m.upper);
  }
  EXPECT_EQ(KxCharUpper(u'\u00DF'), u'\u00DF');  // no single-unit upper case
  EXPECT_EQ(KxCharUpper(u'1'), u'1');
  EXPECT_EQ(KxCharLower(u'\u0130'), u'i');
}

TEST(TextCase, StringAndSingleCharacterForms) {
  char16_t text[] = u"stra\u00DFe \u00E9t\u00E9 \u0436";
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"STRA\u00DFE \u00C9T\u00C9 \u0416");
  EXPECT_EQ(std::u16string(CharLowerW(text)), u"stra\u00DFe \u00E9t\u00E9 \u0436");
  // A "pointer" below 0x10000 is one character.
  LPWSTR single = CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(u'q')));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(single), static_cast<uintptr_t>(u'Q'));
  char16_t part[] = u"abcd";
  EXPECT_EQ(CharUpperBuffW(part, 2), 2u);
  EXPECT_EQ(std::u16string(part), u"ABcd");
  EXPECT_EQ(CharLowerBuffW(part, 4), 4u);
  EXPECT_EQ(std::u16string(part), u"abcd");
}

}  // namespace
