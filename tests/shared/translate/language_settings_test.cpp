/*
 * Checks which language, font size and charset a program start picks from the locale and the
 * stored settings. LanguageStart performs a start for a given locale, and the Write helpers store
 * values beforehand to imitate a later start. The tests then compare the values in use with those
 * in the registry, which can differ after a first start.
 */
#include "translate/language_settings.h"

#include <gtest/gtest.h>

#include <optional>

#include "shared/translate/language_start.h"
#include "text/string_methods.h"

namespace {

using kxtest::GeneralInteger;
using kxtest::LanguageStart;
using kxtest::WriteGeneralInteger;
using kxtest::WriteGeneralString;

// Stored and used values are kept apart because a first start may save a choice that it does not
// yet follow. An empty optional means that nothing is stored.
struct FirstStartCase {
  const char* name;
  LCID locale;
  std::optional<int32_t> storedLanguage;
  std::optional<int32_t> storedFontSize;
  int32_t storedCharset;
  int32_t usedLanguage;
  int32_t fontSize;  // for this start
  const char16_t* tahoma;  // GetLanguageFontName("Tahoma")
};

// Traditional Chinese stores language 5 and size 10 but runs with 1 and 8. Hong Kong stores a size
// without a language, and Hebrew a language without a size.
const FirstStartCase kFirstStarts[] = {
    {"German", 0x0407, 7, 8, 1, 7, 8, u"Arial"},
    {"Japanese", 0x0411, 2, 9, 128, 2, 9, u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"},
    {"Korean", 0x0412, 3, 9, 129, 3, 9, u"\uAD74\uB9BC"},
    {"ChineseSimplified", 0x0804, 4, 10, 134, 4, 10, u"\u5B8B\u4F53"},
    {"ChineseTraditional", 0x0404, 5, 10, 136, 1, 8, u"\u65B0\u7D30\u660E\u9AD4"},
    {"ChineseHongKong", 0x0C04, std::nullopt, 10, 1, 1, 8, u"Tahoma"},
    {"French", 0x040C, 6, 8, 1, 6, 8, u"Arial"},
    {"Spanish", 0x0C0A, 8, 8, 1, 8, 8, u"Arial"},
    {"Portuguese", 0x0416, 9, 8, 1, 9, 8, u"Tahoma"},
    {"Russian", 0x0419, 10, 8, 204, 10, 8, u"Tahoma"},
    {"Italian", 0x0410, 11, 8, 1, 11, 8, u"Tahoma"},
    {"Dutch", 0x0413, 12, 8, 1, 12, 8, u"Tahoma"},
    {"Hebrew", 0x040D, 0, std::nullopt, 177, 1, 8, u"Tahoma"},
    {"Thai", 0x041E, 1, std::nullopt, 222, 1, 8, u"Arial Unicode MS"},
    {"EnglishUS", 0x0409, 1, std::nullopt, 1, 1, 8, u"Tahoma"},
};

class FirstStart : public testing::TestWithParam<FirstStartCase> {};

TEST_P(FirstStart, WritesTheTableChoice) {
  const FirstStartCase& c = GetParam();
  // The start must come first, since it fills in the settings that the checks below read.
  LanguageStart start(c.locale);
  EXPECT_EQ(GeneralInteger(u"Language"), c.storedLanguage);
  EXPECT_EQ(GeneralInteger(u"KxFontSize"), c.storedFontSize);
  EXPECT_EQ(GeneralInteger(u"KxCharset"), c.storedCharset);
  EXPECT_EQ(GetUICharset(), c.storedCharset);
  EXPECT_EQ(GetUILanguage(), c.usedLanguage);
  EXPECT_EQ(GetUIFontSize(), c.fontSize);
  EXPECT_EQ(GetLanguageFontName(u"Tahoma"), c.tahoma);
  EXPECT_EQ(SystemLocale().defaultLocale, c.locale);
  // A locale's low ten bits are the primary language and the bits above are the sublanguage:
  // 0x0C04 gives 4 and 3.
  EXPECT_EQ(SystemLocale().primaryLanguage, int(c.locale & 0x3FF));
  EXPECT_EQ(SystemLocale().subLanguage, int(c.locale >> 10));
}

// The row names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Locales, FirstStart, testing::ValuesIn(kFirstStarts),
                         [](const testing::TestParamInfo<FirstStartCase>& info) { return info.param.name; });

TEST(LanguageSettings, JapaneseStartSetsTheJapaneseFlagsAndFarEastValues) {
  LanguageStart start(0x0411);
  EXPECT_TRUE(IsJapaneseLocale());
  EXPECT_TRUE(IsJapaneseLanguage());
  EXPECT_FALSE(IsKoreanLanguage());
  EXPECT_FALSE(IsChineseSimplifiedLanguage());
  EXPECT_FALSE(IsChineseTraditionalLanguage());
  EXPECT_TRUE(SystemLocale().farEast);
  EXPECT_TRUE(IsFarEast());
  // The start also passes its locale on to the far-east values of the string helpers.
  EXPECT_EQ(GetFarEastLanguage(), 1);
}

TEST(LanguageSettings, GermanStartSetsNoLanguageFlag) {
  LanguageStart start(0x0407);
  EXPECT_FALSE(IsJapaneseLocale());
  EXPECT_FALSE(IsJapaneseLanguage());
  EXPECT_FALSE(IsKoreanLanguage());
  EXPECT_FALSE(SystemLocale().farEast);
  EXPECT_FALSE(IsFarEast());
}

TEST(LanguageSettings, KoreanStartSetsTheKoreanFlag) {
  LanguageStart start(0x0412);
  EXPECT_TRUE(IsKoreanLanguage());
  EXPECT_FALSE(IsJapaneseLanguage());
  EXPECT_FALSE(IsJapaneseLocale());
}

TEST(LanguageSettings, SimplifiedChineseStartSetsItsFlagOnly) {
  LanguageStart start(0x0804);
  EXPECT_TRUE(IsChineseSimplifiedLanguage());
  EXPECT_FALSE(IsChineseTraditionalLanguage());
  EXPECT_FALSE(IsKoreanLanguage());
}

TEST(LanguageSettings, LaterStartRaisesAStoredFarEastFontSize) {
  { LanguageStart first(0x0411); }
  // Written after the first start has ended, so the next one finds a size below the Japanese
  // minimum of 9. It raises the size and stores it again.
  WriteGeneralInteger(u"KxFontSize", 8);
  LanguageStart later(0x0411);
  EXPECT_EQ(GetUIFontSize(), 9);
  EXPECT_EQ(GeneralInteger(u"KxFontSize"), 9);
}

TEST(LanguageSettings, SimplifiedChineseRaisesToTenAndLargerSizesStay) {
  // With a language and a size already stored, the start below is not a first start.
  WriteGeneralInteger(u"Language", 4);
  WriteGeneralInteger(u"KxFontSize", 9);
  {
    LanguageStart start(0x0804);
    EXPECT_EQ(GetUIFontSize(), 10);
    EXPECT_EQ(GeneralInteger(u"KxFontSize"), 10);
  }
  // 12 is above the minimum of 10, which is a lower limit and no fixed size.
  WriteGeneralInteger(u"KxFontSize", 12);
  LanguageStart start(0x0804);
  EXPECT_EQ(GetUIFontSize(), 12);
  EXPECT_EQ(GeneralInteger(u"KxFontSize"), 12);
}

TEST(LanguageSettings, TraditionalChineseUsesTheStoredNumberFromTheNextStart) {
  {
    LanguageStart first(0x0404);
    EXPECT_EQ(GetUILanguage(), 1);
    EXPECT_EQ(GeneralInteger(u"Language"), 5);
  }
  // The first start left 5 in the registry, and this one reads it as a stored value.
  LanguageStart next(0x0404);
  EXPECT_EQ(GetUILanguage(), 5);
  EXPECT_TRUE(IsChineseTraditionalLanguage());
}

// Zero is a valid stored language and must not be taken for a missing one: the first start runs
// with 1, the next with 0.
TEST(LanguageSettings, HebrewStoresZeroAndTheNextStartUsesIt) {
  {
    LanguageStart first(0x040D);
    EXPECT_EQ(GetUILanguage(), 1);
    EXPECT_TRUE(SystemLocale().middleEast);
  }
  LanguageStart next(0x040D);
  EXPECT_EQ(GetUILanguage(), 0);
}

// None of the three stored values fits the Japanese locale, so a start that preferred the locale
// would fail here.
TEST(LanguageSettings, StoredValuesWinOverTheLocale) {
  WriteGeneralInteger(u"KxCharset", 0);
  WriteGeneralInteger(u"Language", 7);
  WriteGeneralInteger(u"KxFontSize", 11);
  LanguageStart start(0x0411);
  EXPECT_EQ(GetUICharset(), 0);
  EXPECT_EQ(GeneralInteger(u"KxCharset"), 0);
  EXPECT_EQ(GetUILanguage(), 7);
  EXPECT_EQ(GetUIFontSize(), 11);
  EXPECT_FALSE(IsJapaneseLanguage());
  // The charset, not the language, decides the Japanese locale flag on a later start.
  EXPECT_FALSE(IsJapaneseLocale());
}

// Charset and size fall back to the defaults 1 and 8. The language is handled differently, as its
// bad text is replaced.
TEST(LanguageSettings, UnreadableValuesLeaveTheDefaultsAndKeepTheCharsetText) {
  WriteGeneralString(u"KxCharset", u"not a number");
  WriteGeneralString(u"KxFontSize", u"big");
  WriteGeneralString(u"Language", u"German");
  LanguageStart start(0x0407);
  EXPECT_EQ(GetUICharset(), 1);
  EXPECT_EQ(GetUIFontSize(), 8);
  // An unreadable language counts as absent: the first-start choice is written over it.
  EXPECT_EQ(GetUILanguage(), 7);
  EXPECT_EQ(GeneralInteger(u"Language"), 7);
  TKxRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kGeneralKey, false));
  // Read as text, because the stored value is no integer: the start used the default without
  // overwriting it.
  EXPECT_EQ(registry.ReadString(u"KxCharset"), u"not a number");
}

}  // namespace
