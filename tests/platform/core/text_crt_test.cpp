#include <gtest/gtest.h>

#include <string>

#include "kx/text.h"

namespace {

TEST(TextCrt, ComparisonsAreOrdinal) {
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(wcscmp(u"B", u"a"), 0);
  EXPECT_GT(wcscmp(u"abcd", u"abc"), 0);
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_LT(wcsncmp(u"abcX", u"abcY", 4), 0);
  EXPECT_EQ(_wcsicmp(u"Content-Type", u"content-type"), 0);
  EXPECT_LT(_wcsicmp(u"_", u"A"), 0);  // lower-cased units: '_' (0x5F) < 'a' (0x61)
  EXPECT_EQ(_wcsnicmp(u"HTTP/1.1", u"http/2", 5), 0);
  // The "C" locale folds ASCII letters only.
  EXPECT_NE(_wcsicmp(u"\u00E9", u"\u00C9"), 0);
}

TEST(TextCrt, CopyConcatenateSearch) {
  char16_t buffer[16];
  EXPECT_EQ(wcscpy(buffer, u"abc"), buffer);
  wcscat(buffer, u"def");
  EXPECT_EQ(std::u16string(buffer), u"abcdef");
  EXPECT_EQ(wcslen(buffer), 6u);
  char16_t padded[6];
  wcsncpy(padded, u"xy", 6);
  EXPECT_EQ(padded[1], u'y');
  EXPECT_EQ(padded[5], 0);
  const char16_t* text = u"a\\b\\c";
  EXPECT_EQ(wcschr(text, u'\\'), text + 1);
  EXPECT_EQ(wcsrchr(text, u'\\'), text + 3);
  EXPECT_EQ(wcschr(text, u'z'), nullptr);
  EXPECT_EQ(wcschr(text, u'\0'), text + 5);
  EXPECT_EQ(wcsstr(text, u"b\\c"), text + 2);
  EXPECT_EQ(wcsstr(text, u""), text);
  EXPECT_EQ(wcsstr(text, u"cc"), nullptr);
}

TEST(TextCrt, CaseAndClasses) {
  char16_t text[] = u"Mixed \u00E9";
  EXPECT_EQ(std::u16string(_wcsupr(text)), u"MIXED \u00E9");
  EXPECT_EQ(std::u16string(_wcslwr(text)), u"mixed \u00E9");
  EXPECT_EQ(towupper(u'q'), u'Q');
  EXPECT_EQ(towlower(u'Q'), u'q');
  for (char16_t c : {u' ', u'\t', u'\n', u'\r', u'\v', u'\f', u'\u00A0', u'\u3000'}) EXPECT_TRUE(iswspace(c)) << int(c);
  for (char16_t c : {u'a', u'0', u'\u200B'}) EXPECT_FALSE(iswspace(c)) << int(c);
  EXPECT_TRUE(iswdigit(u'7'));
  EXPECT_FALSE(iswdigit(u'a'));
  EXPECT_TRUE(iswxdigit(u'F'));
  EXPECT_FALSE(iswxdigit(u'g'));
}

}  // namespace

namespace {

TEST(TextSurrogates, PairTestNamesBothHalvesInOrder) {
  struct Case {
    char16_t first, second;
    bool high, low, pair;
  };
  const Case cases[] = {
      {0xD83D, 0xDE00, true, false, true},   // U+1F600 as a pair
      {0xDE00, 0xD83D, false, true, false},  // halves in the wrong order
      {0xD800, 0xD800, true, false, false},  // two high halves
      {0xDBFF, 0xDFFF, true, false, true},   // the last pair
      {u'a', 0xDC00, false, false, false},
      {0xD7FF, 0xE000, false, false, false},  // just outside the ranges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first));
    EXPECT_EQ(KxIsHighSurrogate(c.first), c.high);
    EXPECT_EQ(KxIsLowSurrogate(c.first), c.low);
    EXPECT_EQ(KxIsSurrogatePair(c.first, c.second), c.pair);
  }
}

TEST(TextSurrogates, CutNeverSplitsAPair) {
  const std::u16string text = u"abcd\U0001F600e";  // units: a b c d <high> <low> e
  struct Case {
    ptrdiff_t max;
    size_t expected;
  };
  const Case cases[] = {
      {0, 0}, {-3, 0}, {4, 4},
      {5, 4},  // between the halves: the cut falls before the pair
      {6, 6},  // after the pair
      {7, 7}, {100, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    EXPECT_EQ(KxCutLength(text.data(), text.size(), c.max), c.expected);
  }
  // A lone low half is no pair: the cut stays where it was asked.
  const std::u16string lone = u"ab\xDC00z";
  EXPECT_EQ(KxCutLength(lone.data(), lone.size(), 2), 2u);
  EXPECT_EQ(KxCutLength(nullptr, 0, 3), 0u);
}

}  // namespace
